#pragma once
// The password with which "VelBuild inspect" reads an enciphered package:
// the text of an environment variable in the ANSI code page, at most 63
// bytes, as the setup turns a typed or given password into the key.
#include <string>

namespace vel::builder {

// Empty when the variable is not set. The caller wipes the result.
std::string PasswordFromEnvironment(const std::wstring& variable);

}  // namespace vel::builder
