// Choosing and resolving the text of a localized text for a language.
#include "containers/localized_text.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(LocalizedText, ExactLanguageThenLastSamePrimaryThenDefault) {
  LocalizedText text{L"default", {{1031, L"A"}, {2055, L"B"}}};
  struct Case {
    uint16_t language;
    const wchar_t* expected;
  };
  for (Case c : {Case{3079, L"B"}, Case{1031, L"A"}, Case{2055, L"B"}, Case{1033, L"default"}, Case{0, L"default"}}) {
    EXPECT_EQ(LocalizedTextFor(text, c.language), c.expected) << c.language;
  }
  // Only the low 16 bits of a stored language are the LANGID.
  LocalizedText coded{L"d", {{0x04E40407, L"de"}}};
  EXPECT_EQ(LocalizedTextFor(coded, 0x0407), L"de");
  EXPECT_EQ(LocalizedTextFor(LocalizedText{}, 0x0409), L"");
}

TEST(LocalizedText, ResolvingKeepsOnlyTheChosenText) {
  LocalizedText text{L"default", {{1031, L"A"}, {2055, L"B"}}};
  ResolveLocalizedText(text, 3079);
  EXPECT_EQ(text.defaultText, L"B");
  EXPECT_TRUE(text.entries.empty());
  LocalizedText other{L"default", {{1031, L"A"}}};
  ResolveLocalizedText(other, 1033);
  EXPECT_EQ(other, (LocalizedText{L"default", {}}));
  // Later reads take the default directly, whatever the language.
  EXPECT_EQ(LocalizedTextFor(text, 1031), L"B");
}

TEST(LocalizedText, SwapExchangesBothParts) {
  LocalizedText a{L"a", {{1, L"one"}}};
  LocalizedText b{L"b", {}};
  SwapLocalizedText(a, b);
  EXPECT_EQ(a, (LocalizedText{L"b", {}}));
  EXPECT_EQ(b, (LocalizedText{L"a", {{1, L"one"}}}));
}

}  // namespace
}  // namespace vel
