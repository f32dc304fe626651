/*
 * Lets callers pass format arguments directly: each function collects them in a va_list, hands it
 * to its V counterpart and ends it before returning.
 */
#include "runtime/format.h"

namespace vel {

wchar_t* FormatBounded(wchar_t* first, wchar_t* last, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* end = FormatBoundedV(first, last, format, args);
  va_end(args);
  return end;
}

std::wstring FormatText(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out = FormatTextV(format, args);
  va_end(args);
  return out;
}

}  // namespace vel
