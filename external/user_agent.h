#pragma once
// The user-agent text of downloads, built from a format (symbol 533
// VlsUserAgent) whose "%" placeholders are replaced by facts of the machine
// and of the setup program. See FormatUserAgent for the placeholders.
#include <cstdint>
#include <string>

namespace vel {

// The format used when the variable expands to nothing.
inline constexpr wchar_t kDefaultUserAgentFormat[] = L"Mozilla/%M (compatible; MSIE %I; Windows NT %W; Trident/%E)";
// The longest agent text, in characters.
inline constexpr size_t kUserAgentMaxChars = 255;

// What the placeholders are replaced by, gathered once per text.
struct UserAgentFacts {
  uint32_t engineMajor = 6, engineMinor = 0;  // file version of wininet.dll (6.0 when unreadable)
  uint32_t windowsMajor = 0, windowsMinor = 0, windowsBuild = 0;
  std::wstring application;   // product name, a blank and the product version of the setup program
  std::wstring date, time;    // local "YYYYMMDD" and "hhmmss"
  uint32_t processId = 0;
  uint32_t random1 = 0, random2 = 0;  // two 32-bit random numbers, for %R and %V
  std::wstring systemAgent;   // ObtainUserAgentString; empty when it failed
};

// %M "4.0" below engine version 9, else "5.0"; %I the engine version "a.b";
// %E the layout engine "n.0" (engine 0: 0, 1-7: 3, 8: 4, 9: 5, 10: 6, 11 and
// later: 7); %W "major.minor" of Windows; %B its build; %A the application;
// %D, %T the date and time; %P the process id; %R the halves of random1
// combined by exclusive or; %V "high.low" of random2; %@ the system's agent
// (the default format when there is none); %% "%". Any other character after
// "%" stands for itself; a "%" at the end ends the text. At most 255
// characters.
std::wstring FormatUserAgent(const std::wstring& format, const UserAgentFacts& facts);

// The facts of this machine and process.
UserAgentFacts GatherUserAgentFacts();

// FormatUserAgent with the facts of this machine; an empty format takes the
// default one.
std::wstring BuildUserAgent(const std::wstring& format);

}  // namespace vel
