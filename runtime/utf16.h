#pragma once
// Text as UTF-16 code units, the form of every string the formats store as
// 16-bit units (resource names, string tables, dialog templates, version
// blocks). In memory a text is a std::wstring: UTF-16 on Windows, one code
// point per unit where wchar_t is 32 bits wide (Linux). These functions give
// the same units from either, so a file written on one system matches the
// other byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Whether a wchar_t holds a whole code point (32 bits wide) rather than a UTF-16 unit.
inline constexpr bool kWideCharIsCodePoint = sizeof(wchar_t) == 4;

// Calls emit(char16_t) for each UTF-16 unit of a text: a code point above
// U+FFFF (one wchar_t where it is 32 bits wide) gives its surrogate pair.
template <class Emit>
void ForEachUtf16Unit(std::wstring_view text, Emit emit) {
  for (wchar_t c : text) {
    const auto point = static_cast<uint32_t>(c);
    if (kWideCharIsCodePoint && point > 0xFFFF) {
      emit(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      emit(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      emit(static_cast<char16_t>(point));
    }
  }
}

// The code point of a high and a low surrogate where a wchar_t holds code
// points; 0 when the units are not such a pair or wchar_t holds units.
inline wchar_t JoinedSurrogates(uint32_t high, uint32_t low) {
  if (!kWideCharIsCodePoint || high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return 0;
  return static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

// The UTF-16 units of a text; a code point above U+FFFF becomes a surrogate
// pair, a lone surrogate stays as it is.
std::u16string ToUtf16(std::wstring_view text);
// The text of UTF-16 units; a well-formed pair becomes one code point where
// wchar_t is 32 bits wide, anything else is kept unit for unit.
std::wstring FromUtf16(std::u16string_view units);
// The number of UTF-16 units of a text.
size_t Utf16Length(std::wstring_view text);
// Appends the units of a text in little-endian byte order (no terminator).
void AppendUtf16Le(std::vector<uint8_t>& out, std::wstring_view text);
// The text of count little-endian units at bytes (unaligned).
std::wstring ReadUtf16Le(const uint8_t* bytes, size_t count);

}  // namespace vel
