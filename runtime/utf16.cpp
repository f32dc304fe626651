#include "runtime/utf16.h"

namespace vel {

namespace {

constexpr bool kWideUnits = sizeof(wchar_t) == 4;

template <class Emit>
void ForEachUnit(std::wstring_view text, Emit emit) {
  for (wchar_t c : text) {
    const auto point = static_cast<uint32_t>(c);
    if (kWideUnits && point > 0xFFFF) {
      emit(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      emit(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      emit(static_cast<char16_t>(point));
    }
  }
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string units;
  units.reserve(text.size());
  ForEachUnit(text, [&](char16_t u) { units.push_back(u); });
  return units;
}

std::wstring FromUtf16(std::u16string_view units) {
  std::wstring text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (kWideUnits && IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
      const uint32_t point = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      text.push_back(static_cast<wchar_t>(point));
      ++i;
    } else {
      text.push_back(static_cast<wchar_t>(u));
    }
  }
  return text;
}

size_t Utf16Length(std::wstring_view text) {
  size_t n = 0;
  ForEachUnit(text, [&](char16_t) { ++n; });
  return n;
}

void AppendUtf16Le(std::vector<uint8_t>& out, std::wstring_view text) {
  ForEachUnit(text, [&](char16_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  });
}

std::wstring ReadUtf16Le(const uint8_t* bytes, size_t count) {
  std::u16string units(count, u'\0');
  for (size_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return FromUtf16(units);
}

}  // namespace vel
