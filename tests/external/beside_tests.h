#pragma once
// The path of a file beside the running test program: the programs and
// libraries the tests build are put there.
#include <windows.h>

#include <string>

namespace vel::testing {

inline std::wstring BesideTests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

}  // namespace vel::testing
