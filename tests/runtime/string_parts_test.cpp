/*
 * Tests functions that pick parts out of paths, command lines and separated lists. Tokens and
 * fields are numbered from 1, negative numbers count from the end, and 0 or a number out of range
 * gives an empty result. RemoveListItem differs from the others in that it changes the list it is
 * given.
 */
#include "runtime/string_parts.h"

#include <gtest/gtest.h>

#include "runtime/string_compare.h"

namespace vel {
namespace {

TEST(StringPartsTest, FileNamePart) {
  EXPECT_EQ(FileNamePart(L"C:\\dir/sub\\Setup.exe"), L"Setup.exe");
  EXPECT_EQ(FileNamePart(L"Setup.exe"), L"Setup.exe");
  // A path that ends in a separator has no file name.
  EXPECT_EQ(FileNamePart(L"C:\\dir\\"), L"");
  EXPECT_EQ(FileNamePart(nullptr), L"");
}

TEST(StringPartsTest, FileExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* extension;
  } cases[] = {
      {L"C:\\dir\\Setup.exe", L".exe"},
      {L"archive.tar.gz", L".gz"},
      {L"C:\\dir.d\\readme", L""},  // the only dot lies in a directory name
      {L".profile", L""},           // a dot in the first position is no extension
      {L"C:\\d\\.profile", L".profile"},
      {L"name.", L"."},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExtension(c.path), c.extension) << c.path;
  // Without an extension the result is the terminator's position.
  const wchar_t* path = L"C:\\dir.d\\readme";
  // The path has 15 characters, so a caller can use this position to append an extension.
  EXPECT_EQ(FileExtension(path).data(), path + 15);
}

TEST(StringPartsTest, NthToken) {
  // Quotes group "b c" into one token and are not part of the result, which makes three tokens.
  const wchar_t* text = L"a \"b c\" d";
  struct Case {
    int n;
    const wchar_t* token;
  } cases[] = {
      {1, L"a"}, {2, L"b c"}, {3, L"d"}, {4, L""}, {0, L""}, {-1, L"d"}, {-2, L"b c"}, {-3, L"a"}, {-4, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(NthToken(text, c.n), c.token) << c.n;
}

TEST(StringPartsTest, NthTokenQuotesAndWhiteSpace) {
  EXPECT_EQ(NthToken(L"  'x y'\t`z \"w`  ", 1), L"x y");
  // Only the mark that opened a token closes it, so the double quote inside backquotes is ordinary
  // text.
  EXPECT_EQ(NthToken(L"  'x y'\t`z \"w`  ", 2), L"z \"w");
  EXPECT_EQ(NthToken(L"\"unclosed rest", 1), L"unclosed rest");
  // An empty quoted token still counts, which makes "b" the second.
  EXPECT_EQ(NthToken(L"\"\" b", 1), L"");
  EXPECT_EQ(NthToken(L"\"\" b", 2), L"b");
  EXPECT_EQ(NthToken(nullptr, 1), L"");
}

TEST(StringPartsTest, NthField) {
  // Unlike white space between tokens, two separators in a row enclose an empty field, so there
  // are four fields and the second is empty.
  const wchar_t* text = L"a;;c;d";
  EXPECT_EQ(NthField(text, L';', 1), L"a");
  EXPECT_EQ(NthField(text, L';', 2), L"");
  EXPECT_EQ(NthField(text, L';', 4), L"d");
  EXPECT_EQ(NthField(text, L';', 5), L"");
  EXPECT_EQ(NthField(text, L';', -1), L"d");
  EXPECT_EQ(NthField(text, L';', -3), L"");
  EXPECT_EQ(NthField(text, L';', -4), L"a");
  EXPECT_EQ(NthField(text, L';', 0), L"");
  EXPECT_EQ(NthField(L"single", L';', 1), L"single");
}

TEST(StringPartsTest, RemoveListItem) {
  // The caller supplies the search, and with it the rule for case: this one lets "B" remove "b".
  auto find = [](std::wstring_view list, std::wstring_view item) { return FindIgnoreCase(list, item); };
  struct Case {
    const wchar_t* list;
    const wchar_t* item;
    bool removed;
    const wchar_t* result;
  } cases[] = {
      {L"a;b;c", L"B", true, L"a;c"},
      {L"a;b;c", L"a", true, L"b;c"},
      {L"a;b;c", L"c", true, L"a;b"},
      {L"b", L"b", true, L""},
      {L"ab;b", L"b", true, L"ab"},      // the undelimited match is passed over
      {L"ab;bc", L"b", false, L"ab;bc"},  // never delimited
      {L"a;b", L"x", false, L"a;b"},
  };
  for (const Case& c : cases) {
    std::wstring list = c.list;
    // One separator goes with the item. In "ab;b" the match at index 1 lies inside "ab", so the
    // search goes on to index 3 and removes ";b".
    EXPECT_EQ(RemoveListItem(list, L';', c.item, find), c.removed) << c.list << " " << c.item;
    EXPECT_EQ(list, c.result) << c.list << " " << c.item;
  }
}

}  // namespace
}  // namespace vel
