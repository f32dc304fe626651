#include "runtime/code_page.h"

#include "runtime/utf16.h"

namespace vel {
namespace {

// Bytes of the UTF-8 form of one UTF-16 unit.
constexpr size_t Utf8Size(char16_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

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

// Where a wchar_t holds a code point, the two units of a surrogate pair
// become one: the in-memory text is then the same as on Windows.
wchar_t* Utf8ToBuffer(wchar_t* first, wchar_t* last, const char* bytes, size_t length) {
  if (!first || first > last) return first;
  auto* in = reinterpret_cast<const unsigned char*>(bytes);
  wchar_t* p = first;
  size_t i = 0;
  wchar_t unit;
  while (bytes && DecodeUtf8(in, length, i, unit)) {
    const wchar_t joined = p > first ? JoinedSurrogates(p[-1], unit) : 0;
    if (joined) {
      p[-1] = joined;
      continue;
    }
    if (p == last) break;
    *p++ = unit;
  }
  *p = L'\0';
  return p;
}

size_t Utf8LengthInUnits(const char* bytes, size_t length) {
  if (!bytes) return 0;
  auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t count = 0, i = 0;
  wchar_t unit, previous = 0;
  while (DecodeUtf8(in, length, i, unit)) {
    const bool joined = JoinedSurrogates(previous, unit) != 0;
    if (!joined) ++count;
    previous = joined ? 0 : unit;
  }
  return count;
}

// The units of the text's UTF-16 form are encoded, so a code point above
// U+FFFF gives the same two 3-byte sequences whatever the width of wchar_t.
char* TextToUtf8Buffer(char* first, char* last, TextView text) {
  if (!first || first > last) return first;
  char* p = first;
  bool full = false;
  ForEachUtf16Unit(text, [&](char16_t c) {
    size_t size = Utf8Size(c);
    full = full || static_cast<size_t>(last - p) < size;
    if (full) return;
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
  });
  *p = '\0';
  return p;
}

size_t Utf8ByteCount(TextView text) {
  size_t count = 0;
  ForEachUtf16Unit(text, [&](char16_t c) { count += Utf8Size(c); });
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
