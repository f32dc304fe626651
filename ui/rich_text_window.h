#pragma once
// "VLSRTF": the system's rich edit control registered again under the
// engine's own name (a superclass with no data of its own), from the first
// rich edit library that loads and has its class.
#include <windows.h>

namespace vel {

inline constexpr const wchar_t* kRichTextClass = L"VLSRTF";

// The rich edit libraries in the order they are tried, with their classes.
struct RichEditLibrary {
  const wchar_t* library;
  const wchar_t* className;
};
inline constexpr RichEditLibrary kRichEditLibraries[] = {
    {L"msftedit.dll", L"RICHEDIT50W"},
    {L"riched20.dll", L"RichEdit20W"},
    {L"riched32.dll", L"RICHEDIT"},
};

// Registers the class for instance; false when no rich edit class is
// available or the registration fails.
bool RegisterRichTextClass(HINSTANCE instance);
// Unregisters it and forgets the rich edit's procedure.
void UnregisterRichTextClass(HINSTANCE instance);
// The class that VLSRTF stands for ("RICHEDIT50W", ...); null while unregistered.
const wchar_t* RichTextBaseClass();

}  // namespace vel
