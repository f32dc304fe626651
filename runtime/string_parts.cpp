/*
 * Cuts paths, token lists and separated fields into views of the caller's text, and removes items
 * from a separated list. NthToken and NthField first split the whole text and then let Pick
 * choose, which is how counting from the end works. The views are valid only as long as the text
 * they came from.
 */
#include "runtime/string_parts.h"

#include <vector>

#include "runtime/char_class.h"

namespace vel {
namespace {

constexpr bool IsQuote(wchar_t c) { return c == L'"' || c == L'\'' || c == L'`'; }

// Splits text into its tokens; a quoted token is stored without its quotes.
std::vector<std::wstring_view> Tokens(std::wstring_view text) {
  std::vector<std::wstring_view> tokens;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    if (i == text.size()) break;
    if (IsQuote(text[i])) {
      size_t close = text.find(text[i], i + 1);
      // An unclosed quote takes the rest of the text as its token.
      if (close == std::wstring_view::npos) close = text.size();
      tokens.push_back(text.substr(i + 1, close - i - 1));
      i = close < text.size() ? close + 1 : close;
    } else {
      // A quote counts only as the first character of a token: a"b c" gives a"b and c".
      size_t start = i;
      while (i < text.size() && !IsWhiteSpace(text[i])) ++i;
      tokens.push_back(text.substr(start, i - start));
    }
  }
  return tokens;
}

// Element n (from 1, or from -1 at the end) of parts, or an empty view.
std::wstring_view Pick(const std::vector<std::wstring_view>& parts, int n, std::wstring_view text) {
  size_t count = parts.size();
  if (n > 0 && static_cast<size_t>(n) <= count) return parts[static_cast<size_t>(n) - 1];
  // Widened before negation, because the lowest int has no positive counterpart. With three parts,
  // n = -1 picks index 2.
  if (n < 0 && static_cast<size_t>(-static_cast<long long>(n)) <= count) {
    return parts[count - static_cast<size_t>(-static_cast<long long>(n))];
  }
  return text.substr(text.size());
}

}  // namespace

std::wstring_view FileNamePart(TextView path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? std::wstring_view(path) : path.substr(slash + 1);
}

std::wstring_view FileExtension(TextView path) {
  std::wstring_view name = FileNamePart(path);
  size_t dot = name.rfind(L'.');
  // Compares addresses to see whether the dot is the first character of the whole path: ".profile"
  // has no extension, while "dir\.profile" has ".profile".
  if (dot == std::wstring_view::npos || name.data() + dot == path.data()) return path.substr(path.size());
  return name.substr(dot);
}

std::wstring_view NthToken(TextView text, int n) { return Pick(Tokens(text), n, text); }

std::wstring_view NthField(TextView text, wchar_t separator, int n) {
  std::vector<std::wstring_view> fields;
  for (size_t start = 0;;) {
    size_t end = text.find(separator, start);
    if (end == std::wstring_view::npos) {
      // The last field has no separator after it, so there is at least one field, and "a,,b" has
      // an empty second one.
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return Pick(fields, n, text);
}

bool RemoveListItem(std::wstring& list, wchar_t separator, std::wstring_view item, const ListItemFinder& find) {
  if (item.empty() || !find) return false;
  std::wstring_view whole = list;
  for (size_t from = 0; from < whole.size();) {
    size_t found = find(whole.substr(from), item);
    if (found == std::wstring_view::npos) return false;
    size_t at = from + found;
    size_t end = at + item.size();
    // The finder is supplied by the caller, so a position outside the list is refused before it is
    // used as an index.
    if (found >= whole.size() - from || end > whole.size()) return false;
    bool startDelimited = at == 0 || whole[at - 1] == separator;
    bool endDelimited = end == whole.size() || whole[end] == separator;
    if (startDelimited && endDelimited) {
      if (end < whole.size()) {
        // Takes the following separator along: removing "b" from "a;b;c" leaves "a;c".
        list.erase(at, item.size() + 1);
      } else {
        // The last item takes the preceding separator instead; a sole item has none.
        size_t start = at > 0 ? at - 1 : at;
        list.erase(start, end - start);
      }
      return true;
    }
    // Part of a longer item was found, so the search goes on one unit later. For "ab" in "cab;ab"
    // position 1 is passed over and position 4 removed, leaving "cab".
    from = at + 1;
  }
  return false;
}

}  // namespace vel
