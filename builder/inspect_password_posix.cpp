#include "builder/inspect_password.h"

#include "builder/environment_value.h"
#include "builder/text_convert.h"

namespace vel::builder {
namespace {

// Clears a secret where the compiler cannot leave the stores out.
void Wipe(void* data, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
}

}  // namespace

std::string PasswordFromEnvironment(const std::wstring& variable) {
  std::wstring text;
  if (!EnvironmentValue(variable, text)) return {};
  // The setup's password buffer: 64 bytes with the terminator.
  std::string password = ToWindows1252(text);
  Wipe(text.data(), text.size() * sizeof(wchar_t));
  if (password.size() > 63) {
    Wipe(password.data() + 63, password.size() - 63);
    password.resize(63);
  }
  return password;
}

}  // namespace vel::builder
