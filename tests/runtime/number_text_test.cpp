/*
 * Checks conversion between integers and wide text in both directions. Writing goes into a
 * first-to-last range like the bounded formatter, and a short range costs the leading digits, not
 * the trailing ones. Reading follows the strtol pattern: skip blanks, take a sign and prefix,
 * clamp on overflow, and report where conversion stopped. Null text and unusable bases are covered
 * too.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "runtime/string_buffer.h"

namespace vel {
namespace {

// Forty cells hold the longest 32-bit result: a sign, 32 binary digits and the terminator.
std::wstring I32(int32_t v, int base = 10) {
  wchar_t buffer[40];
  Int32ToText(buffer, BufferLast(buffer), v, base);
  return buffer;
}

TEST(NumberTextTest, SignedAndUnsignedInBases) {
  EXPECT_EQ(I32(-255, 16), L"-FF");
  EXPECT_EQ(I32(0), L"0");
  EXPECT_EQ(I32(INT32_MIN), L"-2147483648");
  EXPECT_EQ(I32(INT32_MAX), L"2147483647");
  EXPECT_EQ(I32(35, 36), L"Z");
  // The longest text here is UINT64_MAX in base 2, 64 digits and a terminator.
  wchar_t buffer[70];
  UInt32ToText(buffer, BufferLast(buffer), UINT32_MAX, 16);
  EXPECT_STREQ(buffer, L"FFFFFFFF");
  Int64ToText(buffer, BufferLast(buffer), INT64_MIN);
  EXPECT_STREQ(buffer, L"-9223372036854775808");
  UInt64ToText(buffer, BufferLast(buffer), UINT64_MAX, 2);
  EXPECT_EQ(std::wstring(buffer), std::wstring(64, L'1'));
  UInt64ToText(buffer, BufferLast(buffer), UINT64_MAX);
  EXPECT_STREQ(buffer, L"18446744073709551615");
}

TEST(NumberTextTest, BaseIsClamped) {
  EXPECT_EQ(I32(12, 1), L"12");   // below 2: 10
  EXPECT_EQ(I32(12, 0), L"12");
  EXPECT_EQ(I32(12, -5), L"12");
  EXPECT_EQ(I32(36, 40), L"10");  // above 36: 36
  EXPECT_EQ(I32(35, 40), L"Z");
  EXPECT_EQ(I32(5, 2), L"101");
}

TEST(NumberTextTest, ShortBufferKeepsLeastSignificantDigits) {
  struct Case {
    int32_t value;
    size_t cells;
    const wchar_t* text;
  } cases[] = {
      {12345, 4, L"345"},    {-12345, 7, L"-12345"}, {-12345, 6, L"12345"},  // no cell left for the sign
      {-12345, 5, L"2345"},  {7, 2, L"7"},           {-7, 2, L"7"},
      {0, 2, L"0"},          {123, 1, L""},  // one cell: the terminator only
  };
  // Digits are kept from the right and the sign comes last: -12345 needs seven cells, six leave
  // "12345" without the sign, and five leave "2345".
  for (const Case& c : cases) {
    wchar_t buffer[16];
    wchar_t* end = Int32ToText(buffer, buffer + c.cells - 1, c.value);
    EXPECT_STREQ(buffer, c.text) << c.value << " in " << c.cells;
    // The returned pointer is the terminator, even when the text was shortened.
    EXPECT_EQ(end, buffer + wcslen(c.text));
  }
  wchar_t buffer[4] = L"xy";
  // The range is inverted, so the terminator already at buffer[2] and the text before it must stay
  // untouched.
  EXPECT_EQ(Int32ToText(buffer + 2, buffer + 1, 5), buffer + 2);
  EXPECT_STREQ(buffer, L"xy");
}

TEST(NumberTextTest, TextToSigned32) {
  struct Case {
    const wchar_t* text;
    int base;
    int32_t value;
    size_t used;
  } cases[] = {
      {L"  -42xyz", 10, -42, 5},
      {L"+17", 10, 17, 3},
      {L"0x1F", 0, 31, 4},
      {L"0X1f", 16, 31, 4},
      {L"017", 0, 15, 3},
      {L"19", 0, 19, 2},
      {L"0x", 0, 0, 1},  // "0" converts, the end stays at the "x"
      {L"0xg", 16, 0, 1},
      {L"zz", 36, 1295, 2},
      {L"2147483647", 10, INT32_MAX, 10},
      {L"2147483648", 10, INT32_MAX, 10},
      {L"-2147483648", 10, INT32_MIN, 11},
      {L"-99999999999999999999999", 10, INT32_MIN, 24},
      {L"abc", 10, 0, 0},
      {L"  ", 10, 0, 0},
      {L"-", 10, 0, 0},
      {L"12", 1, 0, 0},  // no valid base: nothing converts
      {L"12", 37, 0, 0},
  };
  for (const Case& c : cases) {
    // The end pointer shows how much was consumed. "  -42xyz" uses two blanks, the sign and two
    // digits, five in all. Overflow still consumes every digit, so the long negative number clamps
    // to INT32_MIN with all 24 characters used. When nothing converts, the end goes back to the
    // start of the text, before any blanks or sign.
    const wchar_t* end = nullptr;
    EXPECT_EQ(TextToInt32(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(end, c.text + c.used) << c.text;
  }
}

TEST(NumberTextTest, TextToUnsigned) {
  EXPECT_EQ(TextToUInt32(L"4294967295"), UINT32_MAX);
  EXPECT_EQ(TextToUInt32(L"4294967296"), UINT32_MAX);
  EXPECT_EQ(TextToUInt32(L"-1"), UINT32_MAX);  // negated as the standard does
  // The magnitude is read first and then negated modulo 2^32, so 2 becomes 2^32 - 2.
  EXPECT_EQ(TextToUInt32(L"-2"), 0xFFFFFFFEu);
  // Here the magnitude itself overflows, which gives the maximum and not the 0 that negation would
  // produce.
  EXPECT_EQ(TextToUInt32(L"-4294967296"), UINT32_MAX);
  EXPECT_EQ(TextToUInt32(L"0xFFFFFFFF", nullptr, 0), UINT32_MAX);
  EXPECT_EQ(TextToUInt64(L"18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(TextToUInt64(L"18446744073709551616"), UINT64_MAX);
  EXPECT_EQ(TextToUInt64(L"0x123456789ABCDEF0", nullptr, 0), 0x123456789ABCDEF0ull);
  EXPECT_EQ(TextToUInt64(L"-1"), UINT64_MAX);
}

TEST(NumberTextTest, NullTextGivesZeroAndNullEnd) {
  // The non-null start value proves that the call really writes null to the end pointer.
  const wchar_t* end = L"sentinel";
  EXPECT_EQ(TextToInt32(nullptr, &end, 10), 0);
  EXPECT_EQ(end, nullptr);
  end = L"sentinel";
  EXPECT_EQ(TextToUInt32(nullptr, &end, 10), 0u);
  EXPECT_EQ(end, nullptr);
  end = L"sentinel";
  EXPECT_EQ(TextToUInt64(nullptr, &end, 0), 0u);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(TextToInt32(nullptr), 0);
}

}  // namespace
}  // namespace vel
