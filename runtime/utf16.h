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
