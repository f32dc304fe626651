#include "runtime/multi_string.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

using namespace std::string_view_literals;

TEST(MultiStringTest, SeparatorListToMultiString) {
  EXPECT_EQ(SeparatorListToMultiString(L"a\x1F" L"bc"), L"a\0bc\0\0"sv);
  EXPECT_EQ(SeparatorListToMultiString(L""), L"\0\0"sv);
  EXPECT_EQ(SeparatorListToMultiString(nullptr), L"\0\0"sv);
}

TEST(MultiStringTest, MultiStringToSeparatorList) {
  // The units up to the list's final NUL: every NUL before the last unit
  // becomes a separator, the last unit ends the text.
  EXPECT_EQ(MultiStringToSeparatorList(L"a\0bc\0"sv), L"a\x1F" L"bc");
  EXPECT_EQ(MultiStringToSeparatorList(L"a\0\0b\0"sv), L"a\x1F\x1F" L"b");
  EXPECT_EQ(MultiStringToSeparatorList(L"\0"sv), L"");
  EXPECT_EQ(MultiStringToSeparatorList({}), L"");
}

TEST(MultiStringTest, RoundTrip) {
  std::wstring list = L"one\x1Ftwo\x1F" L"three";
  std::wstring multi = SeparatorListToMultiString(list);
  EXPECT_EQ(MultiStringToSeparatorList(std::wstring_view(multi).substr(0, multi.size() - 1)), list);
}

}  // namespace
}  // namespace vel
