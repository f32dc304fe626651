/*
 * Reads the variable through fixed stack buffers and wipes both before returning the password.
 */
#include "builder/inspect_password.h"

#include <windows.h>

#include "runtime/code_page.h"

namespace vel::builder {

std::string PasswordFromEnvironment(const std::wstring& variable) {
  wchar_t text[256];
  DWORD n = GetEnvironmentVariableW(variable.c_str(), text, 256);
  std::string password;
  // A value that does not fit makes n the needed size, 256 or more, and gives an empty password.
  if (n > 0 && n < 256) {
    // The setup's password buffer: 64 bytes with the terminator.
    char bytes[64] = {};
    char* end = TextToCodePageBuffer(bytes, bytes + sizeof(bytes) - 1, CP_ACP, TextView(text, n));
    password.assign(bytes, end);
    SecureZeroMemory(bytes, sizeof(bytes));
  }
  SecureZeroMemory(text, sizeof(text));
  return password;
}

}  // namespace vel::builder
