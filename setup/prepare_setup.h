#pragma once
// The preparation that needs the loaded setup database: the product's
// instance mutex, the mode defaults, the user identity, the predefined
// symbols, the NAME=VALUE arguments, the working folder, the support files,
// the language, and for a fresh package the cached setup program and the
// stored files.
#include <string_view>

namespace vel {

// False ends the start-up: exit code 20 when another setup of the product
// runs, otherwise 2 (after message 483 unless the failing step showed its own).
bool PrepareSetup();

// A command-line argument of the form NAME=VALUE: no "/", "-" or "$" first
// and an "=" after at least one character. name and value receive the parts.
bool SplitAssignment(std::wstring_view argument, std::wstring_view& name, std::wstring_view& value);

}  // namespace vel
