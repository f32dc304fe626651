/*
 * Asks the system first for the size a text needs, then for the text itself, for both variables
 * and full paths.
 */
#include "builder/process_environment.h"

#include <windows.h>

namespace vel::builder {

std::optional<std::wstring> EnvironmentVariable(const std::wstring& name) {
  if (name.empty()) return std::nullopt;
  std::wstring value;
  DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  // The value can change between the calls: ask again until it fits.
  while (n > 0) {
    value.resize(n);
    const DWORD got = GetEnvironmentVariableW(name.c_str(), value.data(), n);
    // On success the count leaves out the terminating zero, so it is below n; otherwise it is the
    // size now needed.
    if (got < n) {
      value.resize(got);
      return value;
    }
    n = got;
  }
  if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::wstring();
}

std::wstring FullPathOf(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  // The current folder may have changed between the calls, so a result that no longer fits is
  // dropped.
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return full;
}

}  // namespace vel::builder
