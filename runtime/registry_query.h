#pragma once
// Reading string values from the registry.
#include <windows.h>

#include <string>

namespace vel {

// The value as text; only REG_SZ and REG_EXPAND_SZ are accepted (13 for any
// other type). The text ends at its first NUL and is empty on any failure.
DWORD RegQueryString(HKEY key, const wchar_t* valueName, std::wstring& out);

}  // namespace vel
