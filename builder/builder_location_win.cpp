/*
 * Cuts the running executable's path after its last separator.
 */
#include <windows.h>

#include "builder/builder_location.h"

namespace vel::builder {

std::wstring BuilderFolder() {
  std::wstring self(MAX_PATH * 4, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  // A result as large as the buffer means a cut path, which is dropped.
  self.resize(n < self.size() ? n : 0);
  size_t slash = self.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1);
}

}  // namespace vel::builder
