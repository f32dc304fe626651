#pragma once
// A registry value as a registration found it before changing it, so that
// the registration's undo puts back exactly that: the old text, or no value.
#include <windows.h>

#include <string>

namespace vel {

struct SavedValue {
  bool present = false;
  DWORD type = REG_SZ;
  std::wstring data;
};

// The value name of the open key as it is now (a value that is no text
// counts as absent: no registration writes one).
SavedValue SaveValue(HKEY key, const wchar_t* name);

// Writes the saved value back, or deletes the value when there was none.
LSTATUS RestoreValue(HKEY key, const wchar_t* name, const SavedValue& saved);

// Writes data as REG_SZ.
LSTATUS WriteText(HKEY key, const wchar_t* name, const std::wstring& data);

}  // namespace vel
