#pragma once
// The password with which "VelBuild inspect" reads an enciphered package:
// the text of an environment variable in the ANSI code page, at most 63
// bytes, as the setup turns a typed or given password into the key.
// Windows (inspect_password_win.cpp) takes the system's ANSI code page. POSIX
// (inspect_password_posix.cpp) has none: it takes the UTF-8 value in
// Windows-1252, the ANSI code page of the languages the built-in texts have,
// with "?" for a character 1252 lacks (such a password cannot match: the
// builder writes printable ASCII passwords only).
#include <string>

namespace vel::builder {

// Empty when the variable is not set. The caller wipes the result.
std::string PasswordFromEnvironment(const std::wstring& variable);

}  // namespace vel::builder
