/*
 * Checks a bounded wide-character formatter that writes between a first and a last cell and
 * returns the address of the terminator. That return value lets a second call continue where the
 * first ended. The remaining tests cover bad ranges, the Windows meaning of the conversions and
 * the variant that returns a std::wstring.
 */
#include "runtime/format.h"

#include <gtest/gtest.h>

#include "runtime/string_buffer.h"

namespace vel {
namespace {

TEST(FormatTest, TruncatesAtTheLastCell) {
  wchar_t buffer[8];
  // Twenty characters meet eight cells: seven are kept and the terminator takes the last one.
  wchar_t* end = FormatBounded(buffer, BufferLast(buffer), L"%s%s", L"0123456789", L"abcdefghij");
  EXPECT_EQ(end, buffer + 7);
  EXPECT_STREQ(buffer, L"0123456");
}

TEST(FormatTest, ExactFitAndChaining) {
  wchar_t buffer[8];
  wchar_t* last = BufferLast(buffer);
  wchar_t* end = FormatBounded(buffer, last, L"%lu", 1234567ul);
  EXPECT_EQ(end, last);
  EXPECT_STREQ(buffer, L"1234567");
  end = FormatBounded(buffer, last, L"%04u-", 7u);
  // Starting at the returned end overwrites the first terminator: "0007-" fills five cells, "AB"
  // two more, and the new terminator lands exactly on last.
  end = FormatBounded(end, last, L"%X", 0xABu);
  EXPECT_EQ(end, buffer + 7);
  EXPECT_STREQ(buffer, L"0007-AB");
}

TEST(FormatTest, InvalidRangeAndNullFormat) {
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  // With last before first there is no cell to write, so even the terminator is left out.
  EXPECT_EQ(FormatBounded(buffer + 2, buffer + 1, L"abc"), buffer + 2);
  EXPECT_EQ(buffer[2], L'x');
  EXPECT_EQ(FormatBounded(nullptr, buffer, L"abc"), nullptr);
  EXPECT_EQ(FormatBounded(buffer, BufferLast(buffer), nullptr), buffer);
  EXPECT_EQ(buffer[0], L'\0');
  buffer[0] = L'x';
  EXPECT_EQ(FormatBounded(buffer, buffer, L"abc"), buffer);  // the terminator only
  EXPECT_EQ(buffer[0], L'\0');
}

TEST(FormatTest, WindowsWideConventions) {
  wchar_t buffer[128];
  FormatBounded(buffer, BufferLast(buffer), L"%s|%hs|%c|%lu|%lX|%I64X|%08lX", L"wide", "narrow", L'\u00E9', 4000000000ul,
                0xBEEFul, 0x123456789ABCDEF0ull, 0x2Aul);
  EXPECT_STREQ(buffer, L"wide|narrow|\u00E9|4000000000|BEEF|123456789ABCDEF0|0000002A");
  FormatBounded(buffer, BufferLast(buffer), L"%p", reinterpret_cast<void*>(0x1234ABCDull));
  EXPECT_STREQ(buffer, L"000000001234ABCD");
}

TEST(FormatTest, FormatText) {
  EXPECT_EQ(FormatText(L"%s=%d", L"key", -5), L"key=-5");
  EXPECT_EQ(FormatText(nullptr), L"");
  std::wstring longer(3000, L'y');
  EXPECT_EQ(FormatText(L"%s!", longer.c_str()), longer + L"!");
}

}  // namespace
}  // namespace vel
