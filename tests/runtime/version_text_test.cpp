/*
 * Tests the conversions between text and versions, GUIDs, bytes and dates. The parsers report
 * where they stopped as well as what they read, so most tables hold an expected stop position next
 * to the value, and many inputs are malformed on purpose. Versions appear both as two 32-bit words
 * and as one 64-bit number, with 16 bits for each part. Only the date test starts the runtime.
 */
#include "runtime/version_text.h"

#include <gtest/gtest.h>

#include "runtime/runtime_context.h"

namespace vel {
namespace {

struct ParseCase {
  const wchar_t* text;
  VersionSyntax syntax;
  uint32_t ms, ls;
  size_t consumed;
};

TEST(VersionText, ParseVersionBothSyntaxes) {
  // Lenient syntax skips blanks and takes a comma as separator, so "1, 2 , 3" is read to its end
  // at 8; strict syntax stops at the comma, after 1 character. A separator without a number behind
  // it is not consumed: "3." stops at 1. The large number 4294967297 is 2^32 + 1 and so leaves 1
  // modulo 65536.
  const ParseCase cases[] = {
      {L"1, 2 , 3", VersionSyntax::Lenient, 0x00010002, 0x00030000, 8},
      {L"1, 2 , 3", VersionSyntax::Strict, 0x00010000, 0, 1},
      {L"1.2.3.4", VersionSyntax::Strict, 0x00010002, 0x00030004, 7},
      {L"1.2.3.4", VersionSyntax::Lenient, 0x00010002, 0x00030004, 7},
      {L"10.0.19041", VersionSyntax::Strict, 0x000A0000, 0x4A610000, 10},
      {L"1.2.3.4.5", VersionSyntax::Strict, 0x00010002, 0x00030004, 7},       // four parts at most
      {L"65537.65536", VersionSyntax::Strict, 0x00010000, 0, 11},             // each part modulo 65536
      {L"4294967297.1", VersionSyntax::Strict, 0x00010001, 0, 12},            // wraps past 32 bits too
      {L"1 . 2", VersionSyntax::Strict, 0x00010000, 0, 1},                    // no white space when strict
      {L"1,2", VersionSyntax::Strict, 0x00010000, 0, 1},                      // "," is lenient only
      {L"  7.8", VersionSyntax::Lenient, 0x00070008, 0, 5},
      {L"  7.8", VersionSyntax::Strict, 0, 0, 0},
      {L"3.", VersionSyntax::Lenient, 0x00030000, 0, 1},                      // a separator needs a number after it
      {L"3 ,x", VersionSyntax::Lenient, 0x00030000, 0, 1},
      {L"abc", VersionSyntax::Lenient, 0, 0, 0},
      {L"", VersionSyntax::Strict, 0, 0, 0},
  };
  for (const ParseCase& c : cases) {
    // Filled with other values first, so that "abc" and the empty text pass only if the parser
    // writes the zeros itself.
    uint32_t ms = 0xDEAD, ls = 0xBEEF;
    const wchar_t* end = ParseVersion(c.text, c.syntax, &ms, &ls);
    SCOPED_TRACE(testing::Message() << "text \"" << testing::PrintToString(std::wstring(c.text)) << "\" strict "
                                    << (c.syntax == VersionSyntax::Strict));
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(ls, c.ls);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
  }
  uint32_t ms = 1, ls = 1;
  // A null text is read as version 0, and the returned pointer is still not null.
  EXPECT_NE(ParseVersion(nullptr, VersionSyntax::Lenient, &ms, &ls), nullptr);
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(ls, 0u);
}

TEST(VersionText, CountVersionParts) {
  // Leading blanks are skipped and count towards the end position. A trailing or doubled dot is
  // not consumed: "1.2." has 2 parts and ends at 3. There is no limit of four parts here, unlike
  // in ParseVersion.
  const struct {
    const wchar_t* text;
    unsigned parts;
    size_t end;
  } cases[] = {
      {L"10.0.19041", 3, 10}, {L"12abc", 1, 2}, {L"  1.2", 2, 5}, {L"1..2", 1, 1},
      {L"1.2.", 2, 3},        {L"x1.2", 0, 0},  {L"", 0, 0},      {L"1.2.3.4.5.6", 6, 11},
  };
  for (const auto& c : cases) {
    const wchar_t* end = nullptr;
    EXPECT_EQ(CountVersionParts(c.text, &end), c.parts) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(VersionText, CompareAndFormat) {
  // The high words decide first: 1.2 is above 1.1 even though the low word of 1.1 is at its
  // maximum.
  EXPECT_EQ(CompareVersions(0x00010002, 0, 0x00010001, 0xFFFFFFFF), 1);
  EXPECT_EQ(CompareVersions(0x00010002, 3, 0x00010002, 4), -1);
  EXPECT_EQ(CompareVersions(5, 6, 5, 6), 0);
  EXPECT_EQ(CompareVersions(0x80000000, 0, 0x7FFFFFFF, 0), 1);  // unsigned, not signed
  EXPECT_EQ(FormatVersion(0x00010002, 0x00030004), L"1.2.3.4");
  // The 64-bit form is read 16 bits at a time from the top: 0xFFFF, 0x000A, 0x0000 and 0x4A61 give
  // 65535, 10, 0 and 19041.
  EXPECT_EQ(FormatVersion(0xFFFF000A00004A61ull), L"65535.10.0.19041");
}

TEST(VersionText, GuidRoundTrip) {
  // The eight bytes of Data4 are printed in two groups, the first two bytes as 0123 and the other
  // six as the last group.
  const GUID guid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  std::wstring text = FormatGuid(&guid);
  EXPECT_EQ(text, L"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(FormatGuid(nullptr), L"");

  GUID back{};
  bool complete = false;
  const wchar_t* end = ParseGuid(text.c_str(), &back, &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(end, text.c_str() + text.size());
  EXPECT_TRUE(IsEqualGUID(back, guid));

  const wchar_t* lower = L"{01234567-89ab-cdef-0123-456789abcdef";  // the closing brace is optional
  end = ParseGuid(lower, &back, &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(*end, L'\0');
  EXPECT_TRUE(IsEqualGUID(back, guid));
}

TEST(VersionText, ParseGuidStopsAtFirstMisfit) {
  // stop is the index of the first character that does not fit. In the second text the brace is at
  // 0 and eight digits fill 1 to 8, so the ninth digit stops the parser at 9. In the last text the
  // closing brace at 35 stands where the sixth byte should begin.
  const struct {
    const wchar_t* text;
    size_t stop;
  } cases[] = {
      {L"01234567-89AB-CDEF-0123-456789ABCDEF", 0},  // no "{"
      {L"{0123456789-AB", 9},                         // ninth digit of the first number
      {L"{01234567-89AB-CDEF-01X3-456789ABCDEF}", 22},
      {L"{01234567-89AB-CDEF-0123456789ABCDEF}", 24},  // "-" after the two bytes
      {L"{01234567-89AB-CDEF-0123-456789ABCD}", 35},    // a byte short
  };
  for (const auto& c : cases) {
    GUID g{};
    // Starts as true, so that the parser has to write false itself.
    bool complete = true;
    const wchar_t* end = ParseGuid(c.text, &g, &complete);
    EXPECT_FALSE(complete) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.stop) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(VersionText, HexConversions) {
  const uint8_t bytes[] = {0x00, 0x7F, 0xAB, 0xFF};
  wchar_t buffer[32];
  // The second pointer is the place kept for the terminator, so a buffer of 32 characters is
  // passed with buffer + 31. A separator of 0 means none.
  wchar_t* end = BytesToHex(buffer, buffer + 31, bytes, 4, 0);
  EXPECT_EQ(std::wstring(buffer), L"007FABFF");
  EXPECT_EQ(end, buffer + 8);
  BytesToHex(buffer, buffer + 31, bytes, 4, L' ');
  // The separator follows every byte, the last one too, hence the blank at the end.
  EXPECT_EQ(std::wstring(buffer), L"00 7F AB FF ");
  // A full buffer stops the output and is still terminated.
  end = BytesToHex(buffer, buffer + 5, bytes, 4, L'-');
  // Five characters fit before the limit, and the terminator goes to buffer[5], where the returned
  // pointer stands.
  EXPECT_EQ(std::wstring(buffer), L"00-7F");
  EXPECT_EQ(end, buffer + 5);

  uint8_t out[8] = {};
  EXPECT_EQ(HexToBytes(L"00 7f\tAB ff", out, 8), 4u);
  EXPECT_EQ(0, memcmp(out, bytes, 4));
  // The x ends the conversion, so the 9 is never read. The c before it stands alone and becomes
  // 0x0C, after 0x01, 0x02 and 0xAB.
  EXPECT_EQ(HexToBytes(L"1 2 abcx9", out, 8), 4u);  // single digits count as bytes
  const uint8_t expected[] = {0x01, 0x02, 0xAB, 0x0C};
  EXPECT_EQ(0, memcmp(out, expected, 4));
  // The output size is a hard limit: two of the four bytes are written.
  EXPECT_EQ(HexToBytes(L"AABBCCDD", out, 2), 2u);
  EXPECT_EQ(HexToBytes(L"zz", out, 8), 0u);
}

TEST(VersionText, FormatDateTime) {
  ASSERT_EQ(RuntimeInit(), 0);
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 5;
  t.wDay = 1;
  t.wHour = 13;
  t.wMinute = 45;
  t.wSecond = 0;
  EXPECT_EQ(FormatDateTime(t, kDateDashed | kTimeColons | kDateTimeSeparatorT), L"2024-05-01T13:45:00");
  EXPECT_EQ(FormatDateTime(t, kDateDashed | kTimeColons), L"2024-05-01 13:45:00");
  EXPECT_EQ(FormatDateTime(t, kDateCompact), L"20240501");
  EXPECT_EQ(FormatDateTime(t, kTimeCompact | kDateTimeSeparatorT), L"134500");  // no separator alone
  EXPECT_EQ(FormatDateTime(t, kDateCompact | kTimeCompact), L"20240501 134500");
  EXPECT_EQ(FormatDateTime(t, 0), L"");

  wchar_t expected[64];
  // The locale forms depend on the user's settings, so the expected text is asked from the system
  // instead of being written down.
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, expected, 64);
  std::wstring localeDate = expected;
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, expected, 64);
  std::wstring localeTime = expected;
  EXPECT_FALSE(localeDate.empty());
  // Date and time are joined by a blank unless the T separator is asked for.
  EXPECT_EQ(FormatDateTime(t, kDateShort | kTimeLocale), localeDate + L" " + localeTime);
  RuntimeShutdown();
}

}  // namespace
}  // namespace vel
