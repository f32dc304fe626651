/*
 * Edits terminated strings in place and trims or skips through views that share the caller's text.
 * The skipping functions differ only in the predicate they give SkipWhile, and replacement builds
 * its result with the bounded copies of string_buffer.h.
 */
#include "runtime/string_edit.h"

#include <algorithm>
#include <cwchar>

#include "runtime/char_class.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"

namespace vel {
namespace {

template <class Pred>
std::wstring_view SkipWhile(std::wstring_view text, Pred pred) {
  size_t i = 0;
  while (i < text.size() && pred(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

size_t CountChar(TextView text, wchar_t c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

wchar_t* RemoveChar(wchar_t* text, wchar_t c) {
  if (!text) return text;
  // std::remove closes the gaps but leaves the old tail, so the string is cut at the returned end.
  wchar_t* end = std::remove(text, text + wcslen(text), c);
  *end = L'\0';
  return end;
}

void ReplaceChar(wchar_t* text, wchar_t from, wchar_t to) {
  if (text) std::replace(text, text + wcslen(text), from, to);
}

wchar_t* ReplaceAllIgnoreCase(wchar_t* first, wchar_t* last, TextView text, TextView pattern,
                              TextView replacement) {
  if (!first || first > last) return first;
  if (pattern.empty()) return CopyText(first, last, text);
  wchar_t* end = first;
  *end = L'\0';
  size_t from = 0;
  // The search runs over text, not over the output, so a replacement containing the pattern is not
  // expanded again. Replacing "a" by "aa" in "bab" gives "baab". The output must not overlap text,
  // which is still being read.
  for (size_t at; (at = FindIgnoreCase(text, pattern, from)) != std::wstring_view::npos; from = at + pattern.size()) {
    end = CopyTwoTexts(end, last, text.substr(from, at - from), replacement);
  }
  // The piece after the last match, or the whole text when nothing matched.
  return CopyText(end, last, text.substr(from));
}

std::wstring_view SkipWhiteSpace(TextView text) { return SkipWhile(text, IsWhiteSpace); }

std::wstring_view SkipToWhiteSpace(TextView text) {
  return SkipWhile(text, [](wchar_t c) { return !IsWhiteSpace(c); });
}

std::wstring_view SkipIdentifier(TextView text) {
  return SkipWhile(text, [](wchar_t c) { return IsAlphanumeric(c) || c == L'_' || c == L'.'; });
}

std::wstring_view TrimTrailing(TextView text) {
  std::wstring_view v = text;
  while (!v.empty() && IsWhiteSpace(v.back())) v.remove_suffix(1);
  return v;
}

std::wstring_view Trim(TextView text) { return TrimTrailing(SkipWhiteSpace(text)); }

wchar_t* TrimInPlace(wchar_t* text) {
  if (!text) return text;
  // The view points into text itself, so the terminator may be written only after the move.
  std::wstring_view kept = Trim(text);
  wchar_t* end = std::copy(kept.begin(), kept.end(), text);
  *end = L'\0';
  return end;
}

}  // namespace vel
