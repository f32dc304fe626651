/*
 * Tests editing and scanning of text. Functions that shorten text work in place and return the new
 * terminator, while the replacing function writes into a separate bounded buffer. The skipping and
 * trimming functions return views into the text they were given, without copying.
 */
#include "runtime/string_edit.h"

#include <gtest/gtest.h>

#include "runtime/string_buffer.h"

namespace vel {
namespace {

TEST(StringEditTest, CountRemoveReplaceCharacter) {
  EXPECT_EQ(CountChar(L"a;b;;c", L';'), 3u);
  EXPECT_EQ(CountChar(nullptr, L';'), 0u);
  wchar_t text[] = L"a;b;;c";
  // The kept characters move forward over the removed ones, so six units become three.
  EXPECT_EQ(RemoveChar(text, L';'), text + 3);
  EXPECT_STREQ(text, L"abc");
  wchar_t path[] = L"C:/dir/file";
  ReplaceChar(path, L'/', L'\\');
  EXPECT_STREQ(path, L"C:\\dir\\file");
  EXPECT_EQ(RemoveChar(nullptr, L'x'), nullptr);
}

TEST(StringEditTest, ReplaceAllIgnoringCase) {
  wchar_t buffer[32];
  wchar_t* last = BufferLast(buffer);
  ReplaceAllIgnoreCase(buffer, last, L"<Dir>\\a\\<DIR>", L"<dir>", L"C:\\P");
  EXPECT_STREQ(buffer, L"C:\\P\\a\\C:\\P");
  ReplaceAllIgnoreCase(buffer, last, L"aaa", L"a", L"");
  EXPECT_STREQ(buffer, L"");
  // An empty search text matches nowhere, so the source is copied unchanged.
  ReplaceAllIgnoreCase(buffer, last, L"abc", L"", L"x");
  EXPECT_STREQ(buffer, L"abc");
  // The replacement is not searched again.
  ReplaceAllIgnoreCase(buffer, last, L"ab", L"a", L"aa");
  EXPECT_STREQ(buffer, L"aab");
  wchar_t small[5];
  // Four usable cells take 'x' and "123"; the final 'x' is cut off.
  EXPECT_EQ(ReplaceAllIgnoreCase(small, BufferLast(small), L"xAx", L"a", L"123"), BufferLast(small));
  EXPECT_STREQ(small, L"x123");
}

TEST(StringEditTest, SkipWhiteSpaceAndIdentifiers) {
  EXPECT_EQ(SkipWhiteSpace(L" \t\r\n\v\fx y"), L"x y");
  EXPECT_EQ(SkipWhiteSpace(L"\u00A0x"), L"\u00A0x");  // only 9 to 13 and 32
  EXPECT_EQ(SkipToWhiteSpace(L"abc def"), L" def");
  // Letters, digits, '_' and '.' belong to an identifier here; '>' ends it, as '-' does below.
  EXPECT_EQ(SkipIdentifier(L"Vel_Product.Folder2>rest"), L">rest");
  EXPECT_EQ(SkipIdentifier(L"a-b"), L"-b");
  const wchar_t* text = L"  x";
  EXPECT_EQ(SkipWhiteSpace(text).data(), text + 2);  // a position in the text itself
  EXPECT_TRUE(SkipWhiteSpace(nullptr).empty());
}

TEST(StringEditTest, Trim) {
  EXPECT_EQ(TrimTrailing(L" a b \t\r\n"), L" a b");
  EXPECT_EQ(Trim(L"\t a b  "), L"a b");
  EXPECT_EQ(Trim(L"   "), L"");
  wchar_t text[] = L"  a b \n";
  // The text moves to the start of the buffer, so callers can keep using the same pointer.
  EXPECT_EQ(TrimInPlace(text), text + 3);
  EXPECT_STREQ(text, L"a b");
  wchar_t blank[] = L" \t ";
  EXPECT_EQ(TrimInPlace(blank), blank);
  EXPECT_STREQ(blank, L"");
}

}  // namespace
}  // namespace vel
