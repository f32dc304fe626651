/*
 * Computes the new text of a setting and picks the value name to write it under; the registry is
 * only queried here, not changed. ComputeNewValue chooses the rule by action code and builds on
 * RemoveListItem and JoinList for lists and on the decimal helpers for counters.
 */
#include "items/registry_value_rules.h"

#include "runtime/number_text.h"
#include "runtime/string_compare.h"

namespace vel {
namespace {

constexpr uint32_t kCounterLimit = 0xFFFFFFFFu;
constexpr int kNumberedNames = 2047;

// The text as an unsigned decimal number; false when it has no digits.
bool AsNumber(std::wstring_view text, uint32_t& number) {
  std::wstring copy(text);
  const wchar_t* end = nullptr;
  number = TextToUInt32(copy.c_str(), &end, 10);
  return end && end != copy.c_str();
}

std::wstring Decimal(uint32_t number) {
  wchar_t buffer[16];
  UInt32ToText(buffer, buffer + 15, number);
  return buffer;
}

bool ValueExists(HKEY key, const std::wstring& name) {
  LONG status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
  return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

}  // namespace

std::wstring RemoveListItem(std::wstring_view list, std::wstring_view item, wchar_t separator) {
  std::wstring result(list);
  if (item.empty()) return result;
  size_t at = FindIgnoreCase(list, item);
  if (at == std::wstring_view::npos) return result;
  size_t end = at + item.size();
  if (separator == 0) {
    result.erase(at, item.size());
    return result;
  }
  bool startsItem = at == 0 || list[at - 1] == separator;
  bool endsItem = end == list.size() || list[end] == separator;
  if (!startsItem || !endsItem) return result;
  // Past the start, the separator before the item goes too: b out of a;b;c leaves a;c. The first
  // item takes the one after it, so a out of a;b leaves b.
  if (at > 0) {
    result.erase(at - 1, item.size() + 1);
  } else {
    result.erase(0, end < list.size() ? item.size() + 1 : item.size());
  }
  return result;
}

std::wstring JoinList(std::wstring_view first, std::wstring_view second, wchar_t separator) {
  std::wstring result(first);
  if (!first.empty() && separator != 0) result += separator;
  result += second;
  return result;
}

bool ComputeNewValue(int32_t code, std::wstring_view current, std::wstring_view value, wchar_t separator,
                     const std::wstring* preInstall, std::wstring& newText) {
  // Cases that return true without setting newText rely on this to ask for a deletion.
  newText.clear();
  switch (code) {
    case 1:
      if (!current.empty()) return false;
      newText = value;
      return true;
    case 2:
      if (current.empty()) return false;
      newText = value;
      return true;
    // The old occurrence is removed first, so an item already listed moves instead of doubling: b
    // into a;b gives b;a.
    case 3:
      newText = JoinList(value, RemoveListItem(current, value, separator), separator);
      return true;
    case 4:
      newText = JoinList(RemoveListItem(current, value, separator), value, separator);
      return true;
    case 5:
      newText = value;
      return true;
    case 6:
    case -6: {
      uint32_t number = 0;
      // Counting starts from value when the current text is no number or zero: nothing stored and
      // a value of 5 gives 6, while a stored 3 gives 4. The highest count stays as it is instead
      // of wrapping to 0.
      if (!AsNumber(current, number) || number == 0) AsNumber(value, number);
      newText = Decimal(number == kCounterLimit ? number : number + 1);
      return true;
    }
    case 7:
    case -5: {
      uint32_t number = 0;
      AsNumber(current, number);
      // From 3 the count drops to 2; at 1 or 0 newText stays empty and the value is to go.
      if (number >= 2) newText = Decimal(number - 1);
      return true;
    }
    case -1:
      newText = RemoveListItem(current, value, separator);
      return true;
    case -2:
      if (current != value) return false;
      return true;
    case -3:
      return true;
    case -4:
      if (preInstall) newText = *preInstall;
      return true;
    default:
      return false;
  }
}

bool IsValueNamePattern(std::wstring_view name) {
  return name.size() >= 2 && name[name.size() - 2] == L'%' && (name.back() == L'#' || name.back() == L'?');
}

std::wstring ChooseValueName(HKEY key, std::wstring_view pattern) {
  if (!IsValueNamePattern(pattern)) return std::wstring(pattern);
  std::wstring stem(pattern.substr(0, pattern.size() - 2));
  bool plainFirst = pattern.back() == L'?';
  if (!key) return plainFirst ? stem : stem + L"1";
  if (plainFirst && !ValueExists(key, stem)) return stem;
  // For Item%? the order is Item, Item1, Item2 and so on; for Item%# it begins at Item1.
  for (int n = 1; n <= kNumberedNames; ++n) {
    std::wstring candidate = stem + Decimal(static_cast<uint32_t>(n));
    if (!ValueExists(key, candidate)) return candidate;
  }
  return std::wstring(pattern);
}

}  // namespace vel
