/*
 * Reads a text value into a SavedValue and writes it back, so that SaveValue before a change and
 * RestoreValue after it form an undo pair.
 */
#include "items/registry_saved_value.h"

#include <vector>

namespace vel {

SavedValue SaveValue(HKEY key, const wchar_t* name) {
  SavedValue saved;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &saved.type, nullptr, &bytes) != ERROR_SUCCESS) return {};
  if (saved.type != REG_SZ && saved.type != REG_EXPAND_SZ) return {};
  // The extra zeroed unit ends the text even when the stored data has no terminator of its own.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &saved.type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
      ERROR_SUCCESS)
    return {};
  saved.present = true;
  saved.data.assign(buffer.data());
  return saved;
}

LSTATUS RestoreValue(HKEY key, const wchar_t* name, const SavedValue& saved) {
  if (!saved.present) {
    // A value already gone counts as success, as the wanted state is reached.
    const LSTATUS status = RegDeleteValueW(key, name);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
  }
  return RegSetValueExW(key, name, 0, saved.type, reinterpret_cast<const BYTE*>(saved.data.c_str()),
                        static_cast<DWORD>((saved.data.size() + 1) * sizeof(wchar_t)));
}

LSTATUS WriteText(HKEY key, const wchar_t* name, const std::wstring& data) {
  return RestoreValue(key, name, SavedValue{true, REG_SZ, data});
}

}  // namespace vel
