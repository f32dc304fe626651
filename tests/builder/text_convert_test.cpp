// The builder's own text conversions: they must give the same bytes on every
// system, so they are checked against the forms the formats and the system
// define, including text above U+FFFF (UTF-16 pairs, also where wchar_t is
// 32 bits wide).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "builder/dialog_template_writer.h"
#include "builder/guid.h"
#include "builder/locale_table.h"
#include "builder/text_convert.h"
#include "builder/version_block.h"
#include "runtime/utf16.h"

namespace vel::builder {
namespace {

// U+1F600 as the platform's wide text: one unit or a pair.
std::wstring Emoji() { return FromUtf16(u"\U0001F600"); }

TEST(TextConvert, Utf8BothWays) {
  const std::wstring text = L"A\u00E9\u20AC" + Emoji();
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(WideToUtf8(text), utf8);
  std::wstring back;
  ASSERT_TRUE(DecodeUtf8(utf8, back));
  EXPECT_EQ(back, text);
  EXPECT_EQ(Utf8ToWide(utf8), text);
  // A lone surrogate has no UTF-8 form: it becomes U+FFFD.
  EXPECT_EQ(WideToUtf8(FromUtf16(u"x\xD800y")), "x\xEF\xBF\xBDy");
}

TEST(TextConvert, IllFormedUtf8IsRefusedOrReplaced) {
  struct Case {
    const char* bytes;
    const wchar_t* replaced;
  } cases[] = {
      {"\xC0\xAF", L"\uFFFD\uFFFD"},          // overlong
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xE2\x82", L"a\uFFFD"},              // cut short: its valid beginning is one
      {"\x80z", L"\uFFFDz"},                  // a lone continuation byte
  };
  for (const Case& c : cases) {
    std::wstring out;
    EXPECT_FALSE(DecodeUtf8(c.bytes, out)) << c.bytes;
    EXPECT_EQ(Utf8ToWide(c.bytes), c.replaced) << c.bytes;
  }
}

TEST(TextConvert, OnlyAsciiLettersFold) {
  EXPECT_EQ(UpperInvariant(L"abc-xyz \u00E4\u00DF"), L"ABC-XYZ \u00E4\u00DF");
  EXPECT_TRUE(EqualsNoCase(L"Core", L"cORE"));
  EXPECT_FALSE(EqualsNoCase(L"\u00E4", L"\u00C4"));
}

TEST(TextConvert, Windows1252) {
  EXPECT_EQ(ToWindows1252(L"caf\u00E9 \u201Cok\u201D \u20AC\u0081\u00FF"), "caf\xE9 \x93ok\x94 \x80\x81\xFF");
  EXPECT_EQ(ToWindows1252(L"\u0100" + Emoji() + L"\u0085"), "???");
}

TEST(TextConvert, GuidTextAndBytes) {
  Guid g;
  ASSERT_TRUE(ParseGuid(L"{00112233-4455-6677-8899-AaBbCcDdEeFf}", g));
  const uint8_t stored[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::basic_string<uint8_t>(g.bytes, 16), std::basic_string<uint8_t>(stored, 16));
  EXPECT_EQ(GuidText(g), L"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_TRUE(ParseGuid(L"00112233-4455-6677-8899-aabbccddeeff", g));
  for (const wchar_t* bad : {L"{00112233-4455-6677-8899-AABBCCDDEEF}", L"{00112233+4455-6677-8899-AABBCCDDEEFF}",
                             L"{0011223G-4455-6677-8899-AABBCCDDEEFF}", L""})
    EXPECT_FALSE(ParseGuid(bad, g)) << bad;
}

TEST(TextConvert, LocaleTable) {
  EXPECT_EQ(LanguageOfLocaleName(L"de-DE"), uint16_t{0x0407});
  EXPECT_EQ(LanguageOfLocaleName(L"EN-us"), uint16_t{0x0409});
  EXPECT_FALSE(LanguageOfLocaleName(L"xx-YY").has_value());
  EXPECT_FALSE(LanguageOfLocaleName(L"").has_value());
  const auto german = FactsOfLanguage(0x0407);
  ASSERT_TRUE(german.has_value());
  EXPECT_STREQ(german->displayName, L"Deutsch (Deutschland)");
  EXPECT_STREQ(german->languageName, L"Deutsch");
  EXPECT_EQ(german->ansiCodePage, 1252);
  // The ids that stand for a machine's own default are no language.
  EXPECT_FALSE(FactsOfLanguage(0x0400).has_value());
  EXPECT_FALSE(FactsOfLanguage(0x0800).has_value());
}

// The 16-bit units of a text above U+FFFF in the two formats that carry
// them: a surrogate pair, counted as two units.
TEST(TextConvert, TemplatesAndVersionBlocksCarryPairs) {
  DialogSpec dialog;
  dialog.title = L"a" + Emoji();
  dialog.typeface = L"F";
  const std::vector<uint8_t> bytes = WriteDialogTemplate(dialog);
  // version, signature, help id, ex style, style, count, x, y, cx, cy, menu, class: 30 bytes.
  const std::vector<uint8_t> title = {'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0};
  ASSERT_GE(bytes.size(), 30 + title.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 30, bytes.begin() + 30 + title.size()), title);

  VersionBlockSpec block;
  block.strings = {{L"N", Emoji()}};
  const std::vector<uint8_t> version = BuildVersionBlock(block);
  const std::vector<uint8_t> value = {0x3D, 0xD8, 0x00, 0xDE, 0, 0};
  auto at = std::search(version.begin(), version.end(), value.begin(), value.end());
  ASSERT_NE(at, version.end());
  // The string node: wLength, wValueLength 3 (the pair and the NUL), wType 1, "N", NUL, padding.
  const size_t node = static_cast<size_t>(at - version.begin()) - 12;
  EXPECT_EQ(version[node + 2] | version[node + 3] << 8, 3);
  EXPECT_EQ(version[node + 6], 'N');
  EXPECT_EQ(version[node] | version[node + 1] << 8, 18);
}

}  // namespace
}  // namespace vel::builder
