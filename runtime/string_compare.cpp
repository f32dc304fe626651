/*
 * Compares and searches text unit by unit, folding A to Z through ToLowerAscii when case is
 * ignored. Both orderings share Compare, and equality and the searches share MatchesAt.
 */
#include "runtime/string_compare.h"

#include <algorithm>

#include "runtime/char_class.h"
#include "runtime/utf16.h"

namespace vel {
namespace {

// The caller guarantees that at + pattern.size() does not pass the end of text; an empty pattern
// matches.
bool MatchesAt(std::wstring_view text, size_t at, std::wstring_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (ToLowerAscii(text[at + i]) != ToLowerAscii(pattern[i])) return false;
  }
  return true;
}

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Where a wchar_t holds a code point, the texts from their first difference
// on are compared as UTF-16 units (folded when asked).
int CompareUnitsFrom(std::wstring_view a, std::wstring_view b, bool fold) {
  std::u16string x = ToUtf16(a), y = ToUtf16(b);
  if (fold) {
    for (char16_t& u : x) u = static_cast<char16_t>(ToLowerAscii(u));
    for (char16_t& u : y) u = static_cast<char16_t>(ToLowerAscii(u));
  }
  return Sign(x.compare(y));
}

int Compare(TextView a, TextView b, bool fold) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = fold ? ToLowerAscii(a[i]) : a[i], y = fold ? ToLowerAscii(b[i]) : b[i];
    if (x == y) continue;
    // Plain values would put U+1F600 after U+FF5E, but its first UTF-16 unit D83D sorts before
    // FF5E, so such texts are compared again as units.
    if (kWideCharIsCodePoint && (static_cast<uint32_t>(x) > 0xFFFF || static_cast<uint32_t>(y) > 0xFFFF))
      return CompareUnitsFrom(a.substr(i), b.substr(i), fold);
    return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one text is the start of the other, the shorter sorts first.
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CompareIgnoreCase(TextView a, TextView b) { return Compare(a, b, true); }

int CompareOrdinal(TextView a, TextView b) { return Compare(a, b, false); }

bool EqualIgnoreCase(TextView a, TextView b) {
  return a.size() == b.size() && MatchesAt(a, 0, b);
}

int IndexInTable(TextView text, const wchar_t* const* table) {
  if (!table) return -1;
  for (int i = 0; table[i]; ++i) {
    // With duplicate entries the lowest index wins.
    if (EqualIgnoreCase(text, table[i])) return i;
  }
  return -1;
}

size_t FindIgnoreCase(TextView text, TextView pattern, size_t from) {
  // Without this test the unsigned subtraction below would wrap around.
  if (pattern.size() > text.size()) return std::wstring_view::npos;
  for (size_t at = from; at <= text.size() - pattern.size(); ++at) {
    if (MatchesAt(text, at, pattern)) return at;
  }
  return std::wstring_view::npos;
}

size_t FindLastIgnoreCase(TextView text, TextView pattern, size_t from) {
  if (pattern.size() > text.size()) return std::wstring_view::npos;
  // Starts one above the first candidate because the test decrements, which lets position 0 be
  // tried without wrapping. Text of 5, pattern of 2 and from = npos test 3, 2, 1, 0.
  for (size_t at = std::min(from, text.size() - pattern.size()) + 1; at-- > 0;) {
    if (MatchesAt(text, at, pattern)) return at;
  }
  return std::wstring_view::npos;
}

}  // namespace vel
