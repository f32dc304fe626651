/*
 * Tests text functions for fixed buffers and the heap-allocated string built beside them. A buffer
 * is passed as its first and last cell, and the last cell is kept for the terminator. The
 * functions return the terminator's position, so one call can continue where the previous one
 * stopped, and text that does not fit is cut. For heap strings a null pointer stands for empty
 * text.
 */
#include "runtime/string_buffer.h"

#include <gtest/gtest.h>

#include "runtime/heap_string.h"
#include "runtime/runtime_context.h"

namespace vel {
namespace {

TEST(StringBufferTest, CopyTruncatesAndReturnsTerminator) {
  wchar_t buffer[4];
  wchar_t* end = CopyText(buffer, BufferLast(buffer), L"abcdef");
  // Four cells hold three characters, with the terminator in buffer[3].
  EXPECT_EQ(end, buffer + 3);
  EXPECT_STREQ(buffer, L"abc");
}

TEST(StringBufferTest, CopyIntoInvalidRangeWritesNothing) {
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  // The last cell lies before the first, so there is no room even for a terminator and the start
  // comes back unchanged.
  EXPECT_EQ(CopyText(buffer + 2, buffer + 1, L"ab"), buffer + 2);
  EXPECT_EQ(CopyText(nullptr, buffer, L"ab"), nullptr);
  EXPECT_EQ(buffer[0], L'x');
  EXPECT_EQ(buffer[2], L'x');
}

TEST(StringBufferTest, NullSourceWritesEmptyString) {
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(CopyText(buffer, BufferLast(buffer), nullptr), buffer);
  EXPECT_EQ(buffer[0], L'\0');
  // A one-cell buffer holds the terminator only.
  buffer[0] = L'x';
  EXPECT_EQ(CopyText(buffer, buffer, L"abc"), buffer);
  EXPECT_EQ(buffer[0], L'\0');
}

TEST(StringBufferTest, WritesChainUntilTheBufferIsFull) {
  wchar_t buffer[8];
  wchar_t* last = BufferLast(buffer);
  wchar_t* end = CopyText(buffer, last, L"ab");
  end = CopyText(end, last, L"cd");
  // Four of the seven usable cells are taken, so only "efg" fits and the end reaches the last
  // cell.
  end = CopyText(end, last, L"efgh");
  EXPECT_EQ(end, last);
  EXPECT_STREQ(buffer, L"abcdefg");
  // Writing at the last cell is allowed: it only puts the terminator there again, so callers need
  // not check for a full buffer.
  EXPECT_EQ(CopyText(end, last, L"more"), last);
  EXPECT_STREQ(buffer, L"abcdefg");
}

TEST(StringBufferTest, AppendStartsAtTheExistingEnd) {
  wchar_t buffer[6];
  CopyText(buffer, BufferLast(buffer), L"ab");
  // "ab" leaves three usable cells, which take "cde".
  EXPECT_EQ(AppendText(buffer, BufferLast(buffer), L"cdef"), buffer + 5);
  EXPECT_STREQ(buffer, L"abcde");
}

TEST(StringBufferTest, CopyTwoTexts) {
  wchar_t buffer[5];
  // The second text gets what the first leaves over: two of its four characters.
  EXPECT_EQ(CopyTwoTexts(buffer, BufferLast(buffer), L"ab", L"cdef"), buffer + 4);
  EXPECT_STREQ(buffer, L"abcd");
  CopyTwoTexts(buffer, BufferLast(buffer), nullptr, L"x");
  EXPECT_STREQ(buffer, L"x");
}

TEST(StringBufferTest, AppendWithSeparator) {
  wchar_t buffer[8] = L"";
  wchar_t* last = BufferLast(buffer);
  AppendWithSeparator(buffer, last, L';', L"a");  // empty destination: no separator
  EXPECT_STREQ(buffer, L"a");
  AppendWithSeparator(buffer, last, L';', L"bc");
  EXPECT_STREQ(buffer, L"a;bc");
  // "a;bc" uses four of seven cells and the separator a fifth, so two characters of "defg" remain.
  EXPECT_EQ(AppendWithSeparator(buffer, last, L';', L"defg"), last);
  EXPECT_STREQ(buffer, L"a;bc;de");
  // Full: neither separator nor text fits.
  AppendWithSeparator(buffer, last, L';', L"x");
  EXPECT_STREQ(buffer, L"a;bc;de");
}

TEST(StringBufferTest, CopyAtMostStopsAtCountOrTerminator) {
  // There is no terminator here, so the count alone keeps the copy from reading past the array.
  const wchar_t unterminated[3] = {L'a', L'b', L'c'};
  wchar_t buffer[8];
  EXPECT_EQ(CopyAtMost(buffer, BufferLast(buffer), unterminated, 2), buffer + 2);
  EXPECT_STREQ(buffer, L"ab");
  EXPECT_EQ(CopyAtMost(buffer, BufferLast(buffer), L"xy", 5), buffer + 2);
  EXPECT_STREQ(buffer, L"xy");
  // The range given decides, not the array: two cells hold one character although the count allows
  // three.
  CopyAtMost(buffer, buffer + 1, L"xyz", 3);
  EXPECT_STREQ(buffer, L"x");
}

class HeapStringTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

TEST_F(HeapStringTest, DuplicateOfEmptyOrNullIsNull) {
  EXPECT_EQ(DuplicateText(L""), nullptr);
  EXPECT_EQ(DuplicateText(nullptr), nullptr);
  EXPECT_EQ(DuplicateTextN(L"abc", 0), nullptr);
  HeapString copy = DuplicateText(L"abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy.get(), L"abc");
}

TEST_F(HeapStringTest, DuplicateAtMostNIsSizedForWhatItHolds) {
  HeapString copy = DuplicateTextN(L"abcdef", 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy.get(), L"abc");
  // The block holds three characters and a terminator, not the length of the source. Asking
  // GetProcessHeap() also ties the string to that heap.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, copy.get()), 4 * sizeof(wchar_t));
  // A count beyond the end stops at the terminator.
  EXPECT_STREQ(DuplicateTextN(L"ab", 10).get(), L"ab");
}

TEST_F(HeapStringTest, AssignReplacesFreesAndKeepsOwnValue) {
  HeapString field;
  AssignText(field, L"first");
  EXPECT_STREQ(field.get(), L"first");
  AssignText(field, L"second", 3);
  EXPECT_STREQ(field.get(), L"sec");
  wchar_t* before = field.get();
  // Freeing the old value first would destroy the source, so assigning a field to itself must keep
  // the same block.
  AssignText(field, field.get());  // its own value: unchanged
  EXPECT_EQ(field.get(), before);
  // The source points into the block being replaced, so the copy "ec" has to be made before "sec"
  // is freed.
  AssignText(field, field.get() + 1);  // a source inside the field stays readable
  EXPECT_STREQ(field.get(), L"ec");
  AssignText(field, L"");
  EXPECT_EQ(field, nullptr);
  AssignText(field, L"x");
  // A count of 0 means empty text: the old value goes and the field becomes null.
  AssignText(field, L"abc", 0);
  EXPECT_EQ(field, nullptr);
}

}  // namespace
}  // namespace vel
