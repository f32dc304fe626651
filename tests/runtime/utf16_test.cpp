#include "runtime/utf16.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

// U+1F600 as the platform holds it: a pair where wchar_t is 16 bits, one unit where 32.
std::wstring Emoji() {
  if constexpr (sizeof(wchar_t) == 4) return std::wstring(1, static_cast<wchar_t>(0x1F600));
  return std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
}

TEST(Utf16, UnitsAndBytesAreTheSameOnEveryPlatform) {
  const std::wstring text = L"A\u00e9" + Emoji() + L"z";
  EXPECT_EQ(ToUtf16(text), (std::u16string{u'A', u'\u00e9', 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(Utf16Length(text), 5u);
  std::vector<uint8_t> bytes;
  AppendUtf16Le(bytes, text);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x7A, 0}));
  EXPECT_EQ(ReadUtf16Le(bytes.data(), 5), text);
}

TEST(Utf16, LoneSurrogatesSurviveTheRoundTrip) {
  const std::u16string units{0xDC00, u'x', 0xD800};
  EXPECT_EQ(ToUtf16(FromUtf16(units)), units);
}

}  // namespace
}  // namespace vel
