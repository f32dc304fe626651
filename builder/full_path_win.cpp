/*
 * Asks the system for the full path in two calls, the first for the size.
 */
#include "builder/full_path.h"

#include <windows.h>

namespace vel::builder {

std::wstring FullPathOf(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  // The first count includes the terminator, a successful second does not.
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return full;
}

}  // namespace vel::builder
