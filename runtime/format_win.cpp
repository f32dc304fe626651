#include <cstdio>
#include <cwchar>

#include "runtime/format.h"

namespace vel {

wchar_t* FormatBoundedV(wchar_t* first, wchar_t* last, const wchar_t* format, va_list args) {
  if (!first || first > last) return first;
  if (!format) {
    *first = L'\0';
    return first;
  }
  size_t room = static_cast<size_t>(last - first);
  // msvcrt's _vsnwprintf keeps the Windows meaning of %s in wide formats and
  // does not terminate a truncated result: the terminator is ours to place.
  int written = room ? _vsnwprintf(first, room, format, args) : 0;
  wchar_t* end = (written < 0 || static_cast<size_t>(written) > room) ? last : first + written;
  *end = L'\0';
  return end;
}

std::wstring FormatTextV(const wchar_t* format, va_list args) {
  if (!format) return {};
  va_list probe;
  va_copy(probe, args);
  int n = _vscwprintf(format, probe);
  va_end(probe);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  _vsnwprintf(out.data(), out.size(), format, args);
  return out;
}

}  // namespace vel
