/*
 * Checks conversion between wide text and bytes in two families: one that goes through system code
 * pages, and a UTF-8 coder of its own that is laxer about malformed input. Functions that fill a
 * buffer take a pointer to its last element, which is kept for the NUL, and return a pointer to
 * the end of what they wrote. Most checks therefore look at both that pointer and the terminated
 * text. One test runs the two families against each other.
 */
#include "runtime/code_page.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/string_buffer.h"

namespace vel {
namespace {

// The array size is deduced, so this gives the slot reserved for the NUL: char[5] leaves room for
// 4 bytes.
template <size_t N>
char* Last(char (&buffer)[N]) {
  return buffer + N - 1;
}

TEST(CodePageTest, NewStringsThroughCodePages) {
  EXPECT_EQ(CodePageToText(CP_UTF8, "h\xC3\xA9"), L"h\u00E9");
  // The count is in source bytes, so 2 takes "h" and 0xE9 and drops the rest.
  EXPECT_EQ(CodePageToText(1252, "h\xE9llo", 2), L"h\u00E9");
  EXPECT_EQ(CodePageToText(1252, "abc", 0x80000000ull), L"abc");  // 2^31 or more: up to the NUL
  EXPECT_EQ(CodePageToText(CP_UTF8, nullptr), L"");
  EXPECT_EQ(CodePageToText(CP_UTF8, "abc", 0), L"");
  EXPECT_EQ(TextToCodePage(CP_UTF8, L"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(TextToCodePage(1252, L"h\u00E9", 1), "h");
  EXPECT_EQ(TextToCodePage(1252, nullptr), "");
}

TEST(CodePageTest, FailedConversionIsEmptyWithTheSystemError) {
  // Cleared first, or an error left by an earlier call would satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(CodePageToText(54321, "abc"), L"");
  EXPECT_NE(GetLastError(), 0u);
  SetLastError(0);
  EXPECT_EQ(TextToCodePage(54321, L"abc"), "");
  EXPECT_NE(GetLastError(), 0u);
}

TEST(CodePageTest, BoundedCodePageConversionHalvesTheSource) {
  char narrow[5];  // room for 4 bytes: 10 units fail, 5 fail, 2 fit
  char* end = TextToCodePageBuffer(narrow, Last(narrow), 1252, L"abcdefghij");
  EXPECT_EQ(end, narrow + 2);
  EXPECT_STREQ(narrow, "ab");
  // Four bytes fit exactly because the terminator has the fifth, so no halving takes place.
  end = TextToCodePageBuffer(narrow, Last(narrow), 1252, L"abcd");
  EXPECT_STREQ(narrow, "abcd");
  EXPECT_EQ(end, narrow + 4);
  // Fewer than 2 units left: nothing converts.
  char one[2];
  EXPECT_EQ(TextToCodePageBuffer(one, Last(one), CP_UTF8, L"\u20AC\u20AC"), one);
  EXPECT_STREQ(one, "");

  wchar_t wide[5];
  EXPECT_EQ(CodePageToBuffer(wide, BufferLast(wide), 1252, "abcdefghij"), wide + 2);
  EXPECT_STREQ(wide, L"ab");
  EXPECT_EQ(CodePageToBuffer(wide, BufferLast(wide), CP_UTF8, "h\xC3\xA9"), wide + 2);
  EXPECT_STREQ(wide, L"h\u00E9");
  // Puts old content in the buffer, so the check proves that empty input still writes a
  // terminator.
  wide[0] = L'x';
  EXPECT_EQ(CodePageToBuffer(wide, BufferLast(wide), CP_UTF8, ""), wide);
  EXPECT_STREQ(wide, L"");
}

TEST(CodePageTest, OwnUtf8Decoder) {
  wchar_t buffer[16];
  const char text[] = "A\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(Utf8ToBuffer(buffer, BufferLast(buffer), text, sizeof(text) - 1), buffer + 3);
  EXPECT_STREQ(buffer, L"A\u00E9\u20AC");
  // Continuation bytes are not checked.
  Utf8ToBuffer(buffer, BufferLast(buffer), "\xC3\x41", 2);
  // 0xC3 contributes 3 << 6 = 0xC0 and 0x41 its low six bits, 1, which together make 0xC1.
  EXPECT_STREQ(buffer, L"\u00C1");
  // A NUL ends the input, also inside a sequence; so does a sequence cut off by the end.
  Utf8ToBuffer(buffer, BufferLast(buffer), "ab\0cd", 5);
  EXPECT_STREQ(buffer, L"ab");
  Utf8ToBuffer(buffer, BufferLast(buffer), "a\xE2\x82", 3);
  EXPECT_STREQ(buffer, L"a");
  Utf8ToBuffer(buffer, BufferLast(buffer), "a\xC3\0b", 4);
  EXPECT_STREQ(buffer, L"a");
  // Outside the basic plane nothing becomes a surrogate pair.
  const char emoji[] = "\xF0\x9F\x98\x80";
  wchar_t* end = Utf8ToBuffer(buffer, BufferLast(buffer), emoji, 4);
  // Only the absence of surrogates is fixed here; which units come out is left open.
  for (wchar_t* p = buffer; p < end; ++p) EXPECT_FALSE(*p >= 0xD800 && *p <= 0xDFFF);
  // Bounded.
  wchar_t small[3];
  EXPECT_EQ(Utf8ToBuffer(small, BufferLast(small), text, sizeof(text) - 1), BufferLast(small));
  EXPECT_STREQ(small, L"A\u00E9");
  EXPECT_EQ(Utf8LengthInUnits(text, sizeof(text) - 1), 3u);
  // The count stops at a NUL as the decoder does, so it can be used to size the decoder's buffer.
  EXPECT_EQ(Utf8LengthInUnits("ab\0cd", 5), 2u);
  EXPECT_EQ(Utf8LengthInUnits(nullptr, 5), 0u);
}

TEST(CodePageTest, OwnUtf8Encoder) {
  char buffer[16];
  char* end = TextToUtf8Buffer(buffer, Last(buffer), L"A\u00E9\u20AC");
  EXPECT_EQ(std::string(buffer, end), "A\xC3\xA9\xE2\x82\xAC");
  // Surrogates are encoded one by one, three bytes each.
  end = TextToUtf8Buffer(buffer, Last(buffer), L"\xD83D\xDE00");
  // 0xD83D splits into 0xD, 0x20 and 0x3D, giving ED A0 BD. The pair takes six bytes where
  // standard UTF-8 uses four.
  EXPECT_EQ(std::string(buffer, end), "\xED\xA0\xBD\xED\xB8\x80");
  // A unit whose bytes do not all fit is left out.
  char small[4];
  // There is room for 3 bytes: "a" takes one, and the euro sign needs three where two are left.
  end = TextToUtf8Buffer(small, Last(small), L"a\u20AC");
  EXPECT_EQ(std::string(small, end), "a");
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(Utf8ByteCount(L"A\u00E9\u20AC\xD83D\xDE00"), 12u);
  EXPECT_EQ(Utf8ByteCount(nullptr), 0u);
}

TEST(CodePageTest, OwnCoderAgreesWithTheSystemOnTheBasicPlane) {
  std::wstring all;
  // Starts at 1 because NUL would end the text, and both loops step around the surrogates, which
  // the two coders need not treat alike.
  for (int c = 1; c < 0xD800; c += 7) all.push_back(static_cast<wchar_t>(c));
  for (int c = 0xE000; c <= 0xFFFF; c += 5) all.push_back(static_cast<wchar_t>(c));
  std::string system = TextToCodePage(CP_UTF8, all.c_str());
  size_t count = Utf8ByteCount(all);
  std::string own(count + 1, '\0');
  char* end = TextToUtf8Buffer(own.data(), own.data() + count, all);
  std::string ownText(own.data(), end);
  // Comparing by mismatch reports one offset instead of printing thousands of characters. It stops
  // at the shorter range, so equality needs both ends reached.
  auto diff = std::mismatch(ownText.begin(), ownText.end(), system.begin(), system.end());
  EXPECT_TRUE(diff.first == ownText.end() && diff.second == system.end())
      << "bytes differ from offset " << (diff.first - ownText.begin());
  std::wstring back(Utf8LengthInUnits(system.data(), system.size()) + 1, L'\0');
  wchar_t* backEnd = Utf8ToBuffer(back.data(), back.data() + back.size() - 1, system.data(), system.size());
  // Cuts the spare terminator slot and anything not written, so a short result fails the compare.
  back.resize(static_cast<size_t>(backEnd - back.data()));
  auto wideDiff = std::mismatch(back.begin(), back.end(), all.begin(), all.end());
  EXPECT_TRUE(wideDiff.first == back.end() && wideDiff.second == all.end())
      << "units differ from offset " << (wideDiff.first - back.begin());
}

TEST(CodePageTest, WidenBytes) {
  wchar_t buffer[8];
  EXPECT_EQ(WidenBytes(buffer, BufferLast(buffer), "\xE9t\xE9", 3), buffer + 3);
  EXPECT_STREQ(buffer, L"\u00E9t\u00E9");
  WidenBytes(buffer, BufferLast(buffer), "abcdef", 2);
  EXPECT_STREQ(buffer, L"ab");
  WidenBytes(buffer, BufferLast(buffer), "ab\0cd", 5);
  EXPECT_STREQ(buffer, L"ab");
  // The bound is the pointer passed in, not the array: two units fit although the array has eight.
  WidenBytes(buffer, buffer + 2, "abcdef", 6);
  EXPECT_STREQ(buffer, L"ab");
}

}  // namespace
}  // namespace vel
