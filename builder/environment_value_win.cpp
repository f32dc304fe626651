#include <windows.h>

#include "builder/environment_value.h"

namespace vel::builder {

bool EnvironmentValue(const std::wstring& name, std::wstring& value) {
  value.clear();
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return false;  // not set (an empty value reports 1 for its terminator)
  value.resize(n);
  n = GetEnvironmentVariableW(name.c_str(), value.data(), n);
  value.resize(n < value.size() ? n : 0);
  return true;
}

}  // namespace vel::builder
