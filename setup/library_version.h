#pragma once
// The setup library's identity, written into the first lines of every trace log.
#include <string>

namespace vel {

inline constexpr const wchar_t* kLibraryDescription = L"Win64 (x64) Unicode Lib Rel";

// The four-part version followed by the build date and configuration in
// parentheses, such as "1.0.0.1 (2025-01-31 Release)".
std::wstring LibraryVersionText();
// The build number in decimal.
std::wstring LibraryBuildNumber();

// Traces 0x72044 with the banner, the version text, the description and the
// build number.
void TraceLibraryBanner();

}  // namespace vel
