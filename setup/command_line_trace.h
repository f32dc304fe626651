#pragma once
// The command line as the trace log shows it.
#include <string>

namespace vel {

// The text as given, except that the value of every /p: or -p: option (the
// archive password) and of every NAME=VALUE assignment is written as
// *HIDDEN*: the line is written before the package says which of its
// variables are hidden, and each assignment is traced again when it is
// applied (with its value, unless the variable is hidden).
std::wstring CommandLineForTrace(const wchar_t* commandLine);

}  // namespace vel
