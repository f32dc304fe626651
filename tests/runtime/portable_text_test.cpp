// Text services that must give the same bytes and orders on Windows and where
// wchar_t is 32 bits wide; built for both (tests/runtime/native_runtime_test.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/code_page.h"
#include "runtime/format.h"
#include "runtime/string_compare.h"

namespace vel {
namespace {

// U+1F600 as text: one unit where wchar_t holds code points, a pair on Windows.
const std::wstring kFace = L"\U0001F600";

std::string OwnUtf8(const std::wstring& text) {
  std::string bytes(Utf8ByteCount(text), '\0');
  TextToUtf8Buffer(bytes.data(), bytes.data() + bytes.size(), text);
  return bytes;
}

std::wstring OwnText(const std::string& bytes) {
  std::wstring text(Utf8LengthInUnits(bytes.data(), bytes.size()), L'\0');
  wchar_t* end = Utf8ToBuffer(text.data(), text.data() + text.size(), bytes.data(), bytes.size());
  EXPECT_EQ(end, text.data() + text.size());
  return text;
}

TEST(OwnUtf8, CodePointsAboveTheBasicPlaneAreTwoThreeByteUnits) {
  const std::string expected = "a\xED\xA0\xBD\xED\xB8\x80z";
  EXPECT_EQ(OwnUtf8(L"a" + kFace + L"z"), expected);
  EXPECT_EQ(OwnText(expected), L"a" + kFace + L"z");
}

TEST(OwnUtf8, TextOfEveryWidthRoundTrips) {
  const std::wstring text = L"A\u00E9\u20AC" + kFace + L"\U0010FFFF\uFFFD";
  EXPECT_EQ(OwnUtf8(text).size(), 1u + 2 + 3 + 6 + 6 + 3);
  EXPECT_EQ(OwnText(OwnUtf8(text)), text);
}

TEST(OwnUtf8, LoneSurrogatesStayUnitForUnit) {
  // A low unit before a high one is no pair: both stay as they are.
  const std::string bytes = "\xED\xB8\x80\xED\xA0\xBD";
  const std::wstring text = OwnText(bytes);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(text[0]), 0xDE00u);
  EXPECT_EQ(static_cast<uint32_t>(text[1]), 0xD83Du);
  EXPECT_EQ(OwnUtf8(text), bytes);
}

TEST(OwnUtf8, AUnitThatDoesNotFitEndsTheText) {
  char bytes[8];
  // Room for "a" and the high unit only: the low unit is not written.
  char* end = TextToUtf8Buffer(bytes, bytes + 5, L"a" + kFace);
  EXPECT_EQ(std::string(bytes, end), "a\xED\xA0\xBD");
  EXPECT_EQ(*end, '\0');
}

TEST(OwnUtf8, DecodingStopsWhereTheBufferIsFull) {
  wchar_t text[3];
  wchar_t* end = Utf8ToBuffer(text, text + 2, "abc", 3);
  EXPECT_EQ(std::wstring(text, end), L"ab");
}

// The formats the builder and the containers write into packages and reports.
TEST(FormatText, ConventionsGiveTheSameTextEverywhere) {
  struct Case {
    std::wstring got;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {FormatText(L"Disk%04u.vez", 7u), L"Disk0007.vez"},
      {FormatText(L"%s (%08lX)", L"name", static_cast<unsigned long>(0xABCDu)), L"name (0000ABCD)"},
      {FormatText(L"%ls|%hs", L"wide", "narrow"), L"wide|narrow"},
      {FormatText(L"%c%lc%hc", L'a', L'b', 'c'), L"abc"},
      {FormatText(L"0x%0*I64X", 6, 0xBEEFull), L"0x00BEEF"},
      {FormatText(L"%016llX", 0x123456789ull), L"0000000123456789"},
      {FormatText(L"%04u-%02u-%02u", 2026u, 1u, 9u), L"2026-01-09"},
      {FormatText(L"%u.%u.%u.%u", 1u, 2u, 3u, 4u), L"1.2.3.4"},
      {FormatText(L"\\x%02X %02x", 0x1Fu, 0xABu), L"\\x1F ab"},
      {FormatText(L"%lu|%ld|%d", 4000000000ul, -5l, -7), L"4000000000|-5|-7"},
      {FormatText(L"%.1f MiB", 2.26), L"2.3 MiB"},
      {FormatText(L"100%%"), L"100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatText, BoundedFormsCutAtTheBuffer) {
  wchar_t buffer[6];
  wchar_t* end = FormatBounded(buffer, buffer + 5, L"%s-%u", L"abcd", 42u);
  EXPECT_EQ(std::wstring(buffer, end), L"abcd-");
  EXPECT_EQ(FormatBounded(buffer, buffer + 5, nullptr), buffer);
  EXPECT_EQ(buffer[0], L'\0');
  const std::wstring longText(5000, L'x');
  EXPECT_EQ(FormatText(L"%s!", longText.c_str()), longText + L"!");
}

TEST(OrdinalCompare, OrdersByUtf16UnitsOnEveryPlatform) {
  // U+FF01 is above the high surrogates: it sorts after U+1F600.
  EXPECT_LT(CompareOrdinal(kFace, L"\uFF01"), 0);
  EXPECT_GT(CompareOrdinal(L"\uFF01", kFace), 0);
  EXPECT_LT(CompareOrdinal(L"\uD7FF", kFace), 0);
  EXPECT_LT(CompareOrdinal(L"B", L"a"), 0);
  EXPECT_EQ(CompareOrdinal(L"x" + kFace, L"x" + kFace), 0);
  EXPECT_LT(CompareOrdinal(L"ab", L"abc"), 0);
  EXPECT_EQ(CompareOrdinal(nullptr, L""), 0);
  EXPECT_LT(CompareIgnoreCase(kFace + L"A", L"\uFF01"), 0);
  EXPECT_EQ(CompareIgnoreCase(L"A" + kFace, L"a" + kFace), 0);
  std::vector<std::wstring> names = {L"\uFF01", kFace, L"b", L"A"};
  std::sort(names.begin(), names.end(), OrdinalLess());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"b", kFace, L"\uFF01"}));
}

}  // namespace
}  // namespace vel
