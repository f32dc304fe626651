/*
 * Implements the bounded copies on top of CopyText, which cuts the source to the room left and
 * returns the address of the terminator. The other functions only work out where that copy starts.
 */
#include "runtime/string_buffer.h"

#include <algorithm>
#include <cwchar>

namespace vel {
namespace {

// The terminator of the string in [first, last]; last when none is found.
wchar_t* StringEnd(wchar_t* first, wchar_t* last) {
  return std::find(first, last, L'\0');
}

}  // namespace

wchar_t* CopyText(wchar_t* first, wchar_t* last, TextView source) {
  if (!first || first > last) return first;
  // A buffer of 4 cells has last - first = 3, so "hello" is stored as "hel" and its terminator
  // lands on last.
  size_t count = std::min(source.size(), static_cast<size_t>(last - first));
  wchar_t* end = std::copy_n(source.data(), count, first);
  *end = L'\0';
  return end;
}

wchar_t* AppendText(wchar_t* first, wchar_t* last, TextView source) {
  if (!first || first > last) return first;
  return CopyText(StringEnd(first, last), last, source);
}

wchar_t* CopyTwoTexts(wchar_t* first, wchar_t* last, TextView a, TextView b) {
  return CopyText(CopyText(first, last, a), last, b);
}

wchar_t* AppendWithSeparator(wchar_t* first, wchar_t* last, wchar_t separator, TextView source) {
  if (!first || first > last) return first;
  wchar_t* end = StringEnd(first, last);
  // With no room left the separator is dropped, and the copy then only rewrites the terminator.
  if (end != first && end < last) *end++ = separator;
  return CopyText(end, last, source);
}

wchar_t* CopyAtMost(wchar_t* first, wchar_t* last, const wchar_t* source, size_t count) {
  return CopyText(first, last, TextView(source, source ? wcsnlen(source, count) : 0));
}

}  // namespace vel
