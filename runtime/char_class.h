#pragma once
// Character classes of the code units below 128, answered from one table;
// anything at or above 128 is in no class. Only A to Z fold to lower case.
#include <array>
#include <cstdint>

namespace vel {

enum CharClassBits : uint8_t {
  kCharUpper = 1u << 0,
  kCharLower = 1u << 1,
  kCharDigit = 1u << 2,
  kCharHex = 1u << 3,
  kCharSpace = 1u << 4,    // 9 to 13 and 32
  kCharPathSep = 1u << 5,  // "/" and backslash
};

namespace detail {
constexpr std::array<uint8_t, 128> BuildCharClassTable() {
  std::array<uint8_t, 128> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kCharUpper;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kCharLower;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kCharDigit | kCharHex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kCharHex;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kCharHex;
  for (int c = 9; c <= 13; ++c) t[c] |= kCharSpace;
  t[' '] |= kCharSpace;
  t['/'] |= kCharPathSep;
  t['\\'] |= kCharPathSep;
  return t;
}
}  // namespace detail

inline constexpr std::array<uint8_t, 128> kCharClassTable = detail::BuildCharClassTable();

constexpr uint8_t CharClass(wchar_t c) { return c < 128 ? kCharClassTable[c] : 0; }

constexpr bool IsAlphanumeric(wchar_t c) { return (CharClass(c) & (kCharUpper | kCharLower | kCharDigit)) != 0; }
constexpr bool IsLetter(wchar_t c) { return (CharClass(c) & (kCharUpper | kCharLower)) != 0; }
constexpr bool IsDecimalDigit(wchar_t c) { return (CharClass(c) & kCharDigit) != 0; }
constexpr bool IsHexDigit(wchar_t c) { return (CharClass(c) & kCharHex) != 0; }
constexpr bool IsWhiteSpace(wchar_t c) { return (CharClass(c) & kCharSpace) != 0; }
constexpr bool IsPathSeparator(wchar_t c) { return (CharClass(c) & kCharPathSep) != 0; }

constexpr wchar_t ToLowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// 0 to 15, or -1 for a character that is no hexadecimal digit.
constexpr int HexDigitValue(wchar_t c) {
  uint8_t bits = CharClass(c);
  if (!(bits & kCharHex)) return -1;
  if (bits & kCharDigit) return c - L'0';
  return ToLowerAscii(c) - L'a' + 10;
}

// Code units 1 to 32 (control characters and the space).
constexpr bool IsBlank(wchar_t c) { return c >= 1 && c <= 32; }
constexpr bool IsOptionPrefix(wchar_t c) { return c == L'-' || c == L'/'; }

}  // namespace vel
