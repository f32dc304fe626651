/*
 * Checks joining and splitting of registry-style key paths, and a language test that must hold for
 * several sublanguages of one language.
 */
#include "runtime/key_path.h"

#include <gtest/gtest.h>

#include "runtime/language.h"

namespace vel {
namespace {

TEST(KeyPath, AppendSubkey) {
  const struct {
    const wchar_t* path;
    const wchar_t* subkey;
    const wchar_t* result;
  } cases[] = {
      {L"Software", L"Vendor", L"Software\\Vendor"},
      {L"Software\\", L"Vendor", L"Software\\Vendor"},
      {L"Software", L"\\Vendor", L"Software\\Vendor"},
      {L"Software\\", L"\\Vendor\\Product", L"Software\\Vendor\\Product"},
      {L"", L"Vendor", L"Vendor"},
      {L"", L"\\Vendor", L"Vendor"},
      {L"Software", L"", L"Software\\"},
  };
  // One backslash separates the parts whether the path, the subkey, both or neither bring it. An
  // empty path gains none, while an empty subkey still leaves a trailing one.
  for (const auto& c : cases) {
    std::wstring path = c.path;
    AppendSubkey(path, c.subkey);
    EXPECT_EQ(path, c.result);
  }
}

TEST(KeyPath, SplitLastSubkey) {
  std::wstring path = L"Software\\Vendor\\Product";
  std::wstring last;
  ASSERT_TRUE(SplitLastSubkey(path, &last));
  EXPECT_EQ(path, L"Software\\Vendor");
  EXPECT_EQ(last, L"Product");
  ASSERT_TRUE(SplitLastSubkey(path));
  EXPECT_EQ(path, L"Software");
  // Without a separator the whole path moves to last and still counts as a split; only the empty
  // path fails.
  ASSERT_TRUE(SplitLastSubkey(path, &last));
  EXPECT_EQ(path, L"");
  EXPECT_EQ(last, L"Software");
  EXPECT_FALSE(SplitLastSubkey(path, &last));
}

TEST(Language, RightToLeft) {
  // 0x0401, 0x0C01 and 0x1401 share the low ten bits, the primary language, so the sublanguage
  // must not matter.
  for (LANGID id : {0x0401, 0x040D, 0x0420, 0x0429, 0x045A, 0x0C01, 0x1401}) EXPECT_TRUE(IsRightToLeftLanguage(id)) << id;
  for (LANGID id : {0x0409, 0x0407, 0x0411, 0x0000, 0x041E}) EXPECT_FALSE(IsRightToLeftLanguage(id)) << id;
}

}  // namespace
}  // namespace vel
