// The cleanup block: what the setup program writes (CleanupBlock) and what
// VelDel.exe reads back from it (cleanup_block_reader.h).
#include "cleanup/cleanup_block.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cleanup/cleanup_block_reader.h"

namespace vel {
namespace {

using namespace std::string_view_literals;

// Checks the cleanup block from both ends: the exact cells CleanupBlock writes, and what the
// reader functions make of them. A block is one run of NUL-terminated strings closed by an empty
// one; the header holds a process id and a flag, and the first path follows it without a NUL
// between. Entry is the common currency: tests feed entries to AddPath, Read collects them again
// from the raw cells, and the defaulted comparison matches path, retry mark and order. Further
// tests cover refused paths, a full block and hand-written blocks.
struct Entry {
  std::wstring path;
  bool retry;
  bool operator==(const Entry&) const = default;
};

struct ReadBack {
  DWORD result = 0;
  DWORD processId = 0;
  bool reboot = false;
  std::vector<Entry> entries;
};

// Runs the reader in its required order: the header first, then the strings from header.entries,
// which is used only if the header was accepted. On a refusal the other fields keep their zero
// defaults. The marker is split off each path, so "*C:\x" comes back as C:\x with retry set.
ReadBack Read(const wchar_t* block) {
  ReadBack out;
  CleanupBlockHeader header{};
  out.result = ReadCleanupBlockHeader(block, &header);
  if (out.result != 0) return out;
  out.processId = header.processId;
  out.reboot = header.reboot;
  ForEachCleanupPath(header.entries, [&](const wchar_t* text) {
    CleanupPath path = SplitRetryMarker(text);
    out.entries.push_back({path.path, path.retry});
  });
  return out;
}

TEST(CleanupBlockTest, LayoutOfHeaderAndEntries) {
  struct Case {
    const char* name;
    DWORD processId;
    bool schedule;
    std::vector<Entry> entries;
    std::wstring_view expected;
  };
  // The sv suffix keeps the embedded NULs in the expected text; a plain pointer would end at the
  // first. The letter after the id is B when a restart is scheduled and U otherwise. The size
  // counts both closing NULs, so "I=7B" with no entry takes 6 cells.
  const Case cases[] = {
      {"file then retried folder", 123, false, {{L"C:\\x\\a.txt", false}, {L"C:\\x", true}},
       L"I=123UP=C:\\x\\a.txt\0P=*C:\\x\0\0"sv},
      {"one entry, restart flag", 4294967295u, true, {{L"D:\\p q\\r", false}}, L"I=4294967295BP=D:\\p q\\r\0\0"sv},
      {"no entry", 7, true, {}, L"I=7B\0\0"sv},
      {"id 0", 0, false, {{L"\\\\server\\share\\f", true}}, L"I=0UP=*\\\\server\\share\\f\0\0"sv},
  };
  for (const Case& c : cases) {
    CleanupBlock block(c.processId, c.schedule);
    for (const Entry& e : c.entries) EXPECT_EQ(block.AddPath(e.path, e.retry), 0u) << c.name;
    EXPECT_EQ(block.text(), c.expected) << c.name;
    EXPECT_EQ(block.cells(), c.expected.size()) << c.name;
    EXPECT_EQ(block.entries(), c.entries.size()) << c.name;
    EXPECT_EQ(std::wstring_view(block.environment(), block.cells()), c.expected) << c.name;
  }
}

TEST(CleanupBlockTest, PathsTheHelperWouldMisreadAreRefused) {
  CleanupBlock block(5, true);
  ASSERT_EQ(block.AddPath(L"C:\\a", false), 0u);
  const std::wstring before(block.text());
  // A leading '*' would be read back as the retry marker, and a NUL inside a path would end it
  // early: the third text would give the reader a second entry, C:\Windows.
  const std::wstring_view refused[] = {L""sv, L"*C:\\b"sv, L"C:\\b\0P=C:\\Windows"sv, L"C:\\b\0"sv};
  for (std::wstring_view path : refused) {
    for (bool retry : {false, true}) {
      EXPECT_EQ(block.AddPath(path, retry), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      // A refusal must leave the block exactly as it was, not half extended.
      EXPECT_EQ(block.text(), before);
    }
  }
  EXPECT_EQ(block.entries(), 1u);
  // What the helper reads is exactly the one path given.
  EXPECT_EQ(Read(block.environment()).entries, (std::vector<Entry>{{L"C:\\a", false}}));
}

TEST(CleanupBlockTest, EntriesThatDoNotFitAreLeftOut) {
  // "I=1B" takes 4 cells; an entry costs "P=", the marker, the path and its
  // NUL; the closing empty string takes the last cell.
  const std::size_t header = 4;
  // The last 1 + 1 are the path's NUL and the closing one, so the longest unmarked path is
  // kCleanupBlockCells - 8. A marker costs one cell more, which makes largest - 1 the limit for a
  // retried path.
  const std::size_t largest = kCleanupBlockCells - header - 2 - 1 - 1;
  struct Case {
    const char* name;
    std::size_t length;
    bool retry;
    bool fits;
  };
  const Case cases[] = {
      {"exactly the block", largest, false, true},
      {"one cell too many", largest + 1, false, false},
      {"marker fills the block", largest - 1, true, true},
      {"marker one too many", largest, true, false},
  };
  for (const Case& c : cases) {
    CleanupBlock block(1, true);
    DWORD result = block.AddPath(std::wstring(c.length, L'a'), c.retry);
    EXPECT_EQ(result, c.fits ? 0u : static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << c.name;
    // After a refusal the block is back to its 4 header cells and two NULs, 6 in all.
    EXPECT_EQ(block.cells(), c.fits ? kCleanupBlockCells : header + 2) << c.name;
    EXPECT_EQ(block.entries(), c.fits ? 1u : 0u) << c.name;
    // A refused entry leaves room for the next one.
    EXPECT_EQ(block.AddPath(L"C:\\b", false), c.fits ? static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) : 0u) << c.name;
    ReadBack back = Read(block.environment());
    ASSERT_EQ(back.entries.size(), 1u) << c.name;
    // If the first path was refused, the one entry read back is C:\b, 4 characters long.
    EXPECT_EQ(back.entries[0].path.size(), c.fits ? c.length : 4u) << c.name;
    EXPECT_EQ(block.text().substr(block.cells() - 2), L"\0\0"sv) << c.name;
  }
}

TEST(CleanupBlockTest, FullBlockAfterManyEntriesStillEndsWithItsEmptyString) {
  CleanupBlock block(42, false);
  const std::wstring path = L"C:\\Program Files\\Product\\" + std::wstring(100, L'f');
  // Every second path carries the marker. The path has 25 + 100 characters, so entries cost 128
  // and 129 cells in turn, and the loop ends at the first one refused.
  std::size_t added = 0;
  while (block.AddPath(path, added % 2 == 1) == 0) ++added;
  EXPECT_LE(block.cells(), kCleanupBlockCells);
  // The next entry ("P=", its marker, the path, its NUL) would not fit.
  EXPECT_GT(block.cells() + 2 + added % 2 + path.size() + 1, kCleanupBlockCells);
  ReadBack back = Read(block.environment());
  EXPECT_EQ(back.result, 0u);
  EXPECT_EQ(back.processId, 42u);
  EXPECT_FALSE(back.reboot);
  ASSERT_EQ(back.entries.size(), added);
  for (std::size_t i = 0; i < added; ++i) EXPECT_EQ(back.entries[i], (Entry{path, i % 2 == 1}));
}

TEST(CleanupBlockTest, HelperReadsBackWhatTheSetupWrote) {
  // The second path has "P=" inside it, which must not start a new entry: the prefix counts only
  // at the beginning of a string. The last path has characters beyond ASCII.
  const std::vector<Entry> entries = {
      {L"C:\\Program Files\\Product\\bin\\tool.exe", false},
      {L"C:\\Program Files\\Product\\P=odd name.txt", false},
      {L"C:\\Users\\u\\AppData\\Local\\Product\\Setup.exe", true},
      {L"C:\\Program Files\\Product\\bin", false},
      {L"C:\\Users\\u\\AppData\\Local\\Product", true},
      {L"C:\\Daten\\\u00e4\u00f6\u00fc\u4e2d", false},
  };
  // The ids include both ends of the 32-bit range, and each id is combined with both flags in a
  // fresh block.
  for (DWORD id : {0u, 1u, 31337u, 4294967295u}) {
    for (bool schedule : {false, true}) {
      CleanupBlock block(id, schedule);
      for (const Entry& e : entries) ASSERT_EQ(block.AddPath(e.path, e.retry), 0u);
      ReadBack back = Read(block.environment());
      EXPECT_EQ(back.result, 0u);
      EXPECT_EQ(back.processId, id);
      EXPECT_EQ(back.reboot, schedule);
      EXPECT_EQ(back.entries, entries);
    }
  }
}

TEST(CleanupBlockReaderTest, BlocksFromElsewhere) {
  struct Case {
    const char* name;
    std::wstring_view block;
    DWORD result;
    DWORD processId;
    bool reboot;
    std::vector<Entry> entries;
  };
  const DWORD invalid = ERROR_INVALID_PARAMETER;
  // The reader wants "I=" first, takes digits, then one cell as the flag, whatever it is. In
  // "I=5P=C:\a" the P is used up as the flag, the rest "=C:\a" lacks the prefix and is skipped,
  // and C:\b is the first path found. 4294967296 is one more than 32 bits hold and is refused,
  // while leading zeros do no harm. Unlike AddPath, the reader accepts empty paths, and it removes
  // just one '*' from "**C:\a".
  const Case cases[] = {
      {"other variable first", L"X=1\0I=5UP=C:\\a\0\0"sv, invalid, 0, false, {}},
      {"path entry first", L"P=C:\\a\0\0"sv, invalid, 0, false, {}},
      {"empty environment", L"\0\0"sv, invalid, 0, false, {}},
      {"I alone", L"I\0\0"sv, invalid, 0, false, {}},
      {"lower-case i", L"i=5UP=C:\\a\0\0"sv, invalid, 0, false, {}},
      {"id beyond 32 bits", L"I=4294967296UP=C:\\a\0\0"sv, invalid, 0, false, {}},
      {"very long id", L"I=99999999999999999999999BP=C:\\a\0\0"sv, invalid, 0, false, {}},
      {"largest id", L"I=4294967295BP=C:\\a\0\0"sv, 0, 4294967295u, true, {{L"C:\\a", false}}},
      {"leading zeros", L"I=000000000012UP=C:\\a\0\0"sv, 0, 12, false, {{L"C:\\a", false}}},
      {"no digits", L"I=BP=*C:\\a\0\0"sv, 0, 0, true, {{L"C:\\a", true}}},
      {"unknown flag is stepped over", L"I=5XP=C:\\a\0\0"sv, 0, 5, false, {{L"C:\\a", false}}},
      {"no flag: P is taken as the flag", L"I=5P=C:\\a\0P=C:\\b\0\0"sv, 0, 5, false, {{L"C:\\b", false}}},
      {"header alone, entries follow", L"I=5\0P=C:\\a\0\0"sv, 0, 5, false, {{L"C:\\a", false}}},
      {"header alone", L"I=5\0\0"sv, 0, 5, false, {}},
      {"flag alone", L"I=5B\0\0"sv, 0, 5, true, {}},
      {"first entry not P=", L"I=5B=C:\\a\0P=C:\\b\0\0"sv, 0, 5, true, {{L"C:\\b", false}}},
      {"other strings skipped",
       L"I=5BQ=C:\\q\0p=C:\\lower\0PATH=C:\\Windows\0=P=C:\\x\0 P=C:\\y\0P=C:\\z\0\0"sv,
       0, 5, true, {{L"C:\\z", false}}},
      {"empty path and marker alone", L"I=5BP=\0P=*\0P=**C:\\a\0\0"sv, 0, 5, true,
       {{L"", false}, {L"", true}, {L"*C:\\a", true}}},
  };
  for (const Case& c : cases) {
    const std::wstring block(c.block);  // a copy, so nothing is read beyond it
    ReadBack back = Read(block.c_str());
    EXPECT_EQ(back.result, c.result) << c.name;
    // For a refused header the result code is all that is compared.
    if (c.result != 0) continue;
    EXPECT_EQ(back.processId, c.processId) << c.name;
    EXPECT_EQ(back.reboot, c.reboot) << c.name;
    EXPECT_EQ(back.entries, c.entries) << c.name;
  }
}

}  // namespace
}  // namespace vel
