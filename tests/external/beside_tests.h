#pragma once
// The path of a program built beside the test programs (the probe).
#include <windows.h>

#include <string>

namespace vel::testing {

inline std::wstring BesideTests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

}  // namespace vel::testing
