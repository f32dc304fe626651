#pragma once
// A variable of the builder's environment as text. Windows: the process
// environment; POSIX: getenv, its bytes read as UTF-8.
#include <string>

namespace vel::builder {

// False when the variable is not set (or, on POSIX, is not UTF-8 text).
bool EnvironmentValue(const std::wstring& name, std::wstring& value);

}  // namespace vel::builder
