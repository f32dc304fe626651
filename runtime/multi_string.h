#pragma once
// Lists of strings inside one string: the system separates the items with 0x1F;
// outside it (registry multi-strings) they are separated by NUL and the list
// ends with a double NUL.
#include <string>
#include <string_view>

#include "runtime/text_view.h"

namespace vel {

inline constexpr wchar_t kListSeparator = 0x1F;

// Each 0x1F becomes NUL and two NULs follow; both are part of the result, so
// its size() in units, times 2, is the byte size of the registry value.
std::wstring SeparatorListToMultiString(TextView list);
// Every NUL among the first size - 1 units becomes 0x1F and the last unit is
// dropped (it becomes the terminator): pass a multi-string without its final NUL.
std::wstring MultiStringToSeparatorList(std::wstring_view units);

}  // namespace vel
