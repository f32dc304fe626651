/*
 * Tests comparison and searching that ignore case for ASCII letters only. Other characters compare
 * by code unit, so results do not depend on a locale. Null is accepted as empty text, and searches
 * report npos when they find no match.
 */
#include "runtime/string_compare.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

constexpr size_t npos = std::wstring_view::npos;

TEST(StringCompareTest, OnlyAsciiLettersFold) {
  EXPECT_EQ(CompareIgnoreCase(L"ABC", L"abc"), 0);
  EXPECT_TRUE(EqualIgnoreCase(L"Setup.EXE", L"setup.exe"));
  EXPECT_FALSE(EqualIgnoreCase(L"\u00C4", L"\u00E4"));  // umlauts compare by code unit
  EXPECT_LT(CompareIgnoreCase(L"\u00C4", L"\u00E4"), 0);
  // "[" (0x5B) lies between "Z" and "a": letters fold to lower case, so it
  // sorts before them.
  EXPECT_LT(CompareIgnoreCase(L"[", L"Z"), 0);
}

TEST(StringCompareTest, NullEqualsEmptyAndSortsFirst) {
  EXPECT_EQ(CompareIgnoreCase(nullptr, L""), 0);
  EXPECT_LT(CompareIgnoreCase(nullptr, L"a"), 0);
  EXPECT_GT(CompareIgnoreCase(L"a", nullptr), 0);
  // Letters are equal as far as "ab" goes, so the shorter text sorts first.
  EXPECT_LT(CompareIgnoreCase(L"ab", L"ABC"), 0);
  EXPECT_TRUE(EqualIgnoreCase(nullptr, L""));
}

TEST(StringCompareTest, IndexInTable) {
  // The null entry ends the table, since no length is passed.
  const wchar_t* table[] = {L"install", L"Remove", L"repair", nullptr};
  EXPECT_EQ(IndexInTable(L"REMOVE", table), 1);
  EXPECT_EQ(IndexInTable(L"repair", table), 2);
  // Only a whole entry counts; "rep" is merely the start of "repair".
  EXPECT_EQ(IndexInTable(L"rep", table), -1);
  EXPECT_EQ(IndexInTable(L"x", nullptr), -1);
}

TEST(StringCompareTest, FindIgnoringCase) {
  EXPECT_EQ(FindIgnoreCase(L"C:\\Program Files\\App", L"program"), 3u);
  // Starting at index 1 skips the match at 0.
  EXPECT_EQ(FindIgnoreCase(L"abcABC", L"abc", 1), 3u);
  EXPECT_EQ(FindIgnoreCase(L"abc", L"abcd"), npos);
  EXPECT_EQ(FindIgnoreCase(L"\u00C4x", L"\u00E4x"), npos);
  EXPECT_EQ(FindIgnoreCase(nullptr, L"a"), npos);
}

TEST(StringCompareTest, FindLastIgnoringCaseSearchesBackwards) {
  EXPECT_EQ(FindLastIgnoreCase(L"abcABCabc", L"ABC"), 6u);
  // The third argument is the highest index where a match may start: 5 rules out the match at 6, 3
  // still admits the one at 3, and 2 leaves only the one at 0.
  EXPECT_EQ(FindLastIgnoreCase(L"abcABCabc", L"ABC", 5), 3u);
  EXPECT_EQ(FindLastIgnoreCase(L"abcABCabc", L"ABC", 3), 3u);
  EXPECT_EQ(FindLastIgnoreCase(L"abcABCabc", L"ABC", 2), 0u);
  EXPECT_EQ(FindLastIgnoreCase(L"abc", L"x"), npos);
}

}  // namespace
}  // namespace vel
