/*
 * Converts strings to and from UTF-16 units and little-endian bytes, leaving surrogate handling to
 * the header's two helpers, so the width of wchar_t matters only there.
 */
#include "runtime/utf16.h"

namespace vel {

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string units;
  units.reserve(text.size());
  ForEachUtf16Unit(text, [&](char16_t u) { units.push_back(u); });
  return units;
}

std::wstring FromUtf16(std::u16string_view units) {
  std::wstring text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    // The last unit has no successor to look at, so it is kept as it is.
    const wchar_t joined = i + 1 < units.size() ? JoinedSurrogates(units[i], units[i + 1]) : 0;
    text.push_back(joined ? joined : static_cast<wchar_t>(units[i]));
    if (joined) ++i;
  }
  return text;
}

size_t Utf16Length(std::wstring_view text) {
  size_t n = 0;
  ForEachUtf16Unit(text, [&](char16_t) { ++n; });
  return n;
}

void AppendUtf16Le(std::vector<uint8_t>& out, std::wstring_view text) {
  ForEachUtf16Unit(text, [&](char16_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  });
}

std::wstring ReadUtf16Le(const uint8_t* bytes, size_t count) {
  std::u16string units(count, u'\0');
  for (size_t i = 0; i < count; ++i) {
    // Building the unit from shifted bytes works at odd addresses and on either byte order: 0x41,
    // 0x00 gives U+0041.
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return FromUtf16(units);
}

}  // namespace vel
