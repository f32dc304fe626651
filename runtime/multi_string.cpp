/*
 * Converts lists by swapping separators one for one in a copy of the text.
 */
#include "runtime/multi_string.h"

#include <algorithm>

namespace vel {

std::wstring SeparatorListToMultiString(TextView list) {
  std::wstring out(list);
  std::replace(out.begin(), out.end(), kListSeparator, L'\0');
  out.append(2, L'\0');
  return out;
}

std::wstring MultiStringToSeparatorList(std::wstring_view units) {
  if (units.empty()) return {};
  // "a", NUL, "b", NUL becomes "a", 0x1F, "b".
  std::wstring out(units.substr(0, units.size() - 1));
  std::replace(out.begin(), out.end(), L'\0', kListSeparator);
  return out;
}

}  // namespace vel
