#include "builder/text_convert.h"

#include <cstdint>

#include "runtime/string_compare.h"
#include "runtime/utf16.h"

namespace vel::builder {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendPoint(std::u16string& units, uint32_t point) {
  if (point < 0x10000) {
    units.push_back(static_cast<char16_t>(point));
  } else {
    units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
  }
}

// The code point of the sequence at text[at], advancing at past it; on an
// ill-formed sequence at moves past its longest valid beginning (at least
// one byte) and the result is false.
bool NextPoint(std::string_view text, size_t& at, uint32_t& point) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  if (lead < 0x80) {
    point = lead;
    return true;
  }
  size_t extra;
  uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) extra = 1, point = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, point = lead & 0x0F, low = lead == 0xE0 ? 0xA0 : 0x80,
                                         high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, point = lead & 0x07, low = lead == 0xF0 ? 0x90 : 0x80,
                                         high = lead == 0xF4 ? 0x8F : 0xBF;
  else return false;
  for (size_t i = 0; i < extra; ++i, low = 0x80, high = 0xBF) {
    if (at == text.size()) return false;
    const auto next = static_cast<uint8_t>(text[at]);
    if (next < low || next > high) return false;
    point = point << 6 | (next & 0x3F);
    ++at;
  }
  return true;
}

std::wstring Decode(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t point = 0;
    if (NextPoint(text, at, point)) AppendPoint(units, point);
    else units.push_back(kReplacement);
  }
  return FromUtf16(units);
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The characters of Windows-1252's bytes 0x80 to 0x9F; the unassigned ones
// stand for the control character of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char Windows1252Byte(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (size_t i = 0; i < 32; ++i)
    if (kWindows1252High[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string ToWindows1252(std::wstring_view text) {
  std::string out;
  const std::u16string units = ToUtf16(text);
  for (size_t i = 0; i < units.size(); ++i) {
    // A pair is one character that the code page lacks.
    if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) ++i, out += '?';
    else out += Windows1252Byte(units[i]);
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) { return Decode(text); }

std::string WideToUtf8(std::wstring_view text) {
  std::u16string units = ToUtf16(text);
  for (size_t i = 0; i < units.size(); ++i) {
    if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) ++i;
    else if (IsHigh(units[i]) || IsLow(units[i])) units[i] = kReplacement;
  }
  std::string out;
  EncodeUtf8(FromUtf16(units), out);  // well-formed now: it cannot fail
  return out;
}

std::wstring UpperInvariant(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return EqualIgnoreCase(a, b); }

}  // namespace vel::builder
