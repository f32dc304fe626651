/*
 * Converts between UTF-16 and the system's code pages, into new strings or into bounded buffers.
 * The string versions ask the system for the size first and then convert; the buffer versions
 * convert straight into the caller's cells through ConvertHalving and end the result with a NUL.
 */
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

#include "runtime/code_page.h"

namespace vel {
namespace {

size_t NarrowLength(const char* bytes, size_t length) {
  // An explicit length is taken as given, NULs included; kNulTerminated lies above the limit and
  // so leads to a scan for the NUL.
  if (!bytes) return 0;
  return length >= 0x80000000ull ? std::strlen(bytes) : length;
}

size_t WideLength(const wchar_t* text, size_t length) {
  if (!text) return 0;
  return length >= 0x80000000ull ? std::wcslen(text) : length;
}

// Calls convert with the whole source count, then with halves of it while the
// system reports the destination too small; returns the count written.
template <class Convert>
int ConvertHalving(size_t sourceCount, Convert convert) {
  // A count of 100 is tried as 100, 50, 25, 12, 6 and 3, then given up with 0. The result can
  // therefore be a shorter prefix of the source than the room would allow.
  for (size_t n = sourceCount;;) {
    int written = convert(static_cast<int>(n));
    if (written > 0) return written;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    n /= 2;
    if (n < 2) return 0;
  }
}

}  // namespace

std::wstring CodePageToText(unsigned int codePage, const char* bytes, size_t length) {
  size_t n = NarrowLength(bytes, length);
  if (n == 0 || n > INT_MAX) return {};
  // With an explicit source count the system adds no NUL, so units is exactly the length of the
  // string.
  int units = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(n), nullptr, 0);
  if (units <= 0) return {};
  std::wstring out(static_cast<size_t>(units), L'\0');
  units = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(n), out.data(), units);
  out.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return out;
}

std::string TextToCodePage(unsigned int codePage, const wchar_t* text, size_t length) {
  size_t n = WideLength(text, length);
  if (n == 0 || n > INT_MAX) return {};
  int count = WideCharToMultiByte(codePage, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string out(static_cast<size_t>(count), '\0');
  count = WideCharToMultiByte(codePage, 0, text, static_cast<int>(n), out.data(), count, nullptr, nullptr);
  out.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return out;
}

wchar_t* CodePageToBuffer(wchar_t* first, wchar_t* last, unsigned int codePage, const char* bytes, size_t length) {
  if (!first || first > last) return first;
  size_t n = std::min<size_t>(NarrowLength(bytes, length), INT_MAX);
  int room = static_cast<int>(std::min<ptrdiff_t>(last - first, INT_MAX));
  int written = 0;
  // Room 0 must not reach the system: it would return the size needed without writing, and the NUL
  // below would land past the buffer.
  if (n > 0 && room > 0) {
    written = ConvertHalving(n, [&](int count) { return MultiByteToWideChar(codePage, 0, bytes, count, first, room); });
  }
  first[written] = L'\0';
  return first + written;
}

char* TextToCodePageBuffer(char* first, char* last, unsigned int codePage, TextView text) {
  if (!first || first > last) return first;
  size_t n = std::min<size_t>(text.size(), INT_MAX);
  int room = static_cast<int>(std::min<ptrdiff_t>(last - first, INT_MAX));
  int written = 0;
  if (n > 0 && room > 0) {
    written = ConvertHalving(n, [&](int count) {
      return WideCharToMultiByte(codePage, 0, text.data(), count, first, room, nullptr, nullptr);
    });
  }
  first[written] = '\0';
  return first + written;
}

}  // namespace vel
