/*
 * Checks character classification, which covers ASCII only. The expected bits for codes 0 to 127
 * are rebuilt from plain range comparisons, and samples from 128 up must have none.
 */
#include "runtime/char_class.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(CharClassTest, TableBits) {
  for (int c = 0; c < 128; ++c) {
    uint8_t expected = 0;
    if (c >= 'A' && c <= 'Z') expected |= kCharUpper;
    if (c >= 'a' && c <= 'z') expected |= kCharLower;
    // Classes overlap: a digit carries two bits, and 'a' is both lower case and hex.
    if (c >= '0' && c <= '9') expected |= kCharDigit | kCharHex;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) expected |= kCharHex;
    if ((c >= 9 && c <= 13) || c == 32) expected |= kCharSpace;
    if (c == '/' || c == '\\') expected |= kCharPathSep;
    EXPECT_EQ(CharClass(static_cast<wchar_t>(c)), expected) << c;
  }
}

TEST(CharClassTest, NothingAt128OrAboveIsInAClass) {
  // Includes a no-break space, an ideographic space and a fullwidth A, which Unicode-aware rules
  // would classify.
  for (wchar_t c : {L'\u0080', L'\u00A0', L'\u00C4', L'\u3000', L'\uFF21', L'\uFFFF'}) {
    EXPECT_EQ(CharClass(c), 0) << static_cast<int>(c);
    EXPECT_FALSE(IsLetter(c));
    EXPECT_FALSE(IsWhiteSpace(c));
    EXPECT_EQ(ToLowerAscii(c), c);
  }
}

TEST(CharClassTest, Queries) {
  EXPECT_TRUE(IsAlphanumeric(L'z'));
  EXPECT_TRUE(IsAlphanumeric(L'7'));
  EXPECT_FALSE(IsAlphanumeric(L'_'));
  EXPECT_FALSE(IsLetter(L'7'));
  EXPECT_TRUE(IsHexDigit(L'f'));
  EXPECT_FALSE(IsHexDigit(L'g'));
  EXPECT_EQ(HexDigitValue(L'0'), 0);
  EXPECT_EQ(HexDigitValue(L'9'), 9);
  EXPECT_EQ(HexDigitValue(L'a'), 10);
  EXPECT_EQ(HexDigitValue(L'F'), 15);
  EXPECT_EQ(HexDigitValue(L'G'), -1);
  EXPECT_EQ(HexDigitValue(L'\uFF10'), -1);
  EXPECT_TRUE(IsBlank(L'\x01'));
  EXPECT_TRUE(IsBlank(L' '));
  // Control characters count as blank but NUL does not, so skipping blanks stops at the
  // terminator.
  EXPECT_FALSE(IsBlank(L'\0'));
  EXPECT_FALSE(IsBlank(L'!'));
  EXPECT_TRUE(IsOptionPrefix(L'-'));
  EXPECT_TRUE(IsOptionPrefix(L'/'));
  EXPECT_FALSE(IsOptionPrefix(L'\\'));
  EXPECT_EQ(ToLowerAscii(L'A'), L'a');
  // '[' directly follows 'Z', which tests the upper edge of the range.
  EXPECT_EQ(ToLowerAscii(L'['), L'[');
}

}  // namespace
}  // namespace vel
