#include "runtime/registry_query.h"

#include <vector>

namespace vel {

DWORD RegQueryString(HKEY key, const wchar_t* valueName, std::wstring& out) {
  out.clear();
  std::vector<wchar_t> buffer(128);
  DWORD type = 0;
  DWORD bytes = 0;
  LSTATUS status;
  // The value may grow between the size query and the read: retry with the new size.
  for (;;) {
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (status != ERROR_MORE_DATA) break;
    buffer.resize(bytes / sizeof(wchar_t) + 2);
  }
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  size_t cells = bytes / sizeof(wchar_t);
  size_t length = 0;
  while (length < cells && buffer[length] != L'\0') ++length;
  out.assign(buffer.data(), length);
  return 0;
}

}  // namespace vel
