#include "runtime/string_compare.h"

#include <algorithm>

#include "runtime/char_class.h"

namespace vel {
namespace {

bool MatchesAt(std::wstring_view text, size_t at, std::wstring_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (ToLowerAscii(text[at + i]) != ToLowerAscii(pattern[i])) return false;
  }
  return true;
}

}  // namespace

int CompareIgnoreCase(TextView a, TextView b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = ToLowerAscii(a[i]), y = ToLowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualIgnoreCase(TextView a, TextView b) {
  return a.size() == b.size() && MatchesAt(a, 0, b);
}

int IndexInTable(TextView text, const wchar_t* const* table) {
  if (!table) return -1;
  for (int i = 0; table[i]; ++i) {
    if (EqualIgnoreCase(text, table[i])) return i;
  }
  return -1;
}

size_t FindIgnoreCase(TextView text, TextView pattern, size_t from) {
  if (pattern.size() > text.size()) return std::wstring_view::npos;
  for (size_t at = from; at <= text.size() - pattern.size(); ++at) {
    if (MatchesAt(text, at, pattern)) return at;
  }
  return std::wstring_view::npos;
}

size_t FindLastIgnoreCase(TextView text, TextView pattern, size_t from) {
  if (pattern.size() > text.size()) return std::wstring_view::npos;
  for (size_t at = std::min(from, text.size() - pattern.size()) + 1; at-- > 0;) {
    if (MatchesAt(text, at, pattern)) return at;
  }
  return std::wstring_view::npos;
}

}  // namespace vel
