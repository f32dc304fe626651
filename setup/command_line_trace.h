#pragma once
// The command line as the trace log shows it.
#include <string>

namespace vel {

// The text as given, except that the value of every /p: or -p: option (the
// archive password) is written as *HIDDEN*.
std::wstring CommandLineForTrace(const wchar_t* commandLine);

}  // namespace vel
