#pragma once
// The window classes of the user interface that the wizard templates use
// besides the standard controls (the banner bitmap VLSBMP and the rich-text
// viewer VLSRTF), registered at start-up by the setup's RegisterWindowClasses after its
// main window class.
namespace vel {

inline constexpr const wchar_t* kBitmapWindowClass = L"VLSBMP";
inline constexpr const wchar_t* kRichTextWindowClass = L"VLSRTF";

// True when every class of the user interface is registered.
bool RegisterUiWindowClasses();
void UnregisterUiWindowClasses();

}  // namespace vel
