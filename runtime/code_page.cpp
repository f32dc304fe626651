#include "runtime/code_page.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

namespace vel {
namespace {

size_t NarrowLength(const char* bytes, size_t length) {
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
  for (size_t n = sourceCount;;) {
    int written = convert(static_cast<int>(n));
    if (written > 0) return written;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    n /= 2;
    if (n < 2) return 0;
  }
}

// Bytes of the UTF-8 form of one unit.
constexpr size_t Utf8Size(wchar_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

// Decodes one unit at bytes[i]; returns false at a NUL or where the input ends.
bool DecodeUtf8(const unsigned char* bytes, size_t length, size_t& i, wchar_t& unit) {
  if (i >= length || bytes[i] == 0) return false;
  unsigned lead = bytes[i];
  size_t need = lead < 128 ? 0 : lead < 224 ? 1 : 2;
  if (need > length - i - 1) return false;
  for (size_t k = 1; k <= need; ++k) {
    if (bytes[i + k] == 0) return false;
  }
  if (need == 0) unit = static_cast<wchar_t>(lead);
  else if (need == 1) unit = static_cast<wchar_t>(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
  else unit = static_cast<wchar_t>(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
  i += need + 1;
  return true;
}

}  // namespace

std::wstring CodePageToText(UINT codePage, const char* bytes, size_t length) {
  size_t n = NarrowLength(bytes, length);
  if (n == 0 || n > INT_MAX) return {};
  int units = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(n), nullptr, 0);
  if (units <= 0) return {};
  std::wstring out(static_cast<size_t>(units), L'\0');
  units = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(n), out.data(), units);
  out.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return out;
}

std::string TextToCodePage(UINT codePage, const wchar_t* text, size_t length) {
  size_t n = WideLength(text, length);
  if (n == 0 || n > INT_MAX) return {};
  int count = WideCharToMultiByte(codePage, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string out(static_cast<size_t>(count), '\0');
  count = WideCharToMultiByte(codePage, 0, text, static_cast<int>(n), out.data(), count, nullptr, nullptr);
  out.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return out;
}

wchar_t* CodePageToBuffer(wchar_t* first, wchar_t* last, UINT codePage, const char* bytes, size_t length) {
  if (!first || first > last) return first;
  size_t n = std::min<size_t>(NarrowLength(bytes, length), INT_MAX);
  int room = static_cast<int>(std::min<ptrdiff_t>(last - first, INT_MAX));
  int written = 0;
  if (n > 0 && room > 0) {
    written = ConvertHalving(n, [&](int count) { return MultiByteToWideChar(codePage, 0, bytes, count, first, room); });
  }
  first[written] = L'\0';
  return first + written;
}

char* TextToCodePageBuffer(char* first, char* last, UINT codePage, TextView text) {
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

wchar_t* Utf8ToBuffer(wchar_t* first, wchar_t* last, const char* bytes, size_t length) {
  if (!first || first > last) return first;
  auto* in = reinterpret_cast<const unsigned char*>(bytes);
  wchar_t* p = first;
  size_t i = 0;
  wchar_t unit;
  while (p < last && bytes && DecodeUtf8(in, length, i, unit)) *p++ = unit;
  *p = L'\0';
  return p;
}

size_t Utf8LengthInUnits(const char* bytes, size_t length) {
  if (!bytes) return 0;
  auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t count = 0, i = 0;
  wchar_t unit;
  while (DecodeUtf8(in, length, i, unit)) ++count;
  return count;
}

char* TextToUtf8Buffer(char* first, char* last, TextView text) {
  if (!first || first > last) return first;
  char* p = first;
  for (wchar_t c : text) {
    size_t size = Utf8Size(c);
    if (static_cast<size_t>(last - p) < size) break;
    if (size == 1) {
      *p++ = static_cast<char>(c);
    } else if (size == 2) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  *p = '\0';
  return p;
}

size_t Utf8ByteCount(TextView text) {
  size_t count = 0;
  for (wchar_t c : text) count += Utf8Size(c);
  return count;
}

wchar_t* WidenBytes(wchar_t* first, wchar_t* last, const char* bytes, size_t count) {
  if (!first || first > last) return first;
  wchar_t* p = first;
  for (size_t i = 0; bytes && i < count && p < last && bytes[i] != '\0'; ++i) {
    *p++ = static_cast<unsigned char>(bytes[i]);
  }
  *p = L'\0';
  return p;
}

}  // namespace vel
