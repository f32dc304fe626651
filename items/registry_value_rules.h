#pragma once
// The value model of the system-setting items (registry values here; INI
// values and environment variables follow the same rules): the new text of
// an item from the text found now, the item's expanded value and its action
// code, lists joined with a separator character, and the name patterns that
// pick an unused registry value name.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vel {

// Removes the first occurrence of item from list (ignoring case, A to Z)
// when it is a whole item, with one separator (the one before it, or after
// it for the first item). With separator 0 the occurrence is removed
// wherever it stands. An empty item removes nothing.
std::wstring RemoveListItem(std::wstring_view list, std::wstring_view item, wchar_t separator);

// first, the separator (when first is not empty and the separator not 0), second.
std::wstring JoinList(std::wstring_view first, std::wstring_view second, wchar_t separator);

// The new text for action code from current and value; preInstall is the
// value saved before the first installation (null when none was saved).
// False when the code leaves the value unchanged. An empty newText means the
// value is to be deleted.
bool ComputeNewValue(int32_t code, std::wstring_view current, std::wstring_view value, wchar_t separator,
                     const std::wstring* preInstall, std::wstring& newText);

// Whether the name ends with the pattern "%#" (numbered) or "%?" (plain,
// then numbered).
bool IsValueNamePattern(std::wstring_view name);

// The name a pattern stands for in the key: the first of the candidates
// that the key does not hold ("%#": 1 to 2047; "%?": the name without the
// suffix, then 1 to 2047). A null key (not there yet) gives "1" for "%#" and
// drops "%?". When every candidate exists the pattern is returned unchanged.
std::wstring ChooseValueName(HKEY key, std::wstring_view pattern);

}  // namespace vel
