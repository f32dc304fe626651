/*
 * Covers reading text files into wide strings and mapping files into memory, using scratch files
 * with known bytes. Reading takes the encoding from a byte order mark if there is one, otherwise
 * from the code page passed in, and drops carriage returns. The mapping tests compare a view with
 * the same slice of the source data, and show which writes through a view reach the disk by
 * reading the file back as text.
 */
#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/file_mapping.h"
#include "runtime/runtime_context.h"
#include "scratch_folder.h"

namespace vel {
namespace {

// Low byte first. wchar_t has 16 bits on Windows, so a character such as U+1D11E arrives as two
// surrogates, each written as its own pair of bytes.
std::string Utf16Le(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::string Utf16Be(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c >> 8));
    bytes.push_back(static_cast<char>(c & 0xFF));
  }
  return bytes;
}

class TextFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
  ScratchFolder folder_{L"text"};
};

TEST_F(TextFile, EachEncoding) {
  // Holds characters of one, two, three and four UTF-8 bytes, and ends with a carriage return that
  // no line feed follows.
  const std::wstring text = L"line\r\n\u00fc\u20ac \U0001D11E\r\nlast\r";
  const std::wstring expected = L"line\n\u00fc\u20ac \U0001D11E\nlast";
  const std::string utf8 = "line\r\n\xC3\xBC\xE2\x82\xAC \xF0\x9D\x84\x9E\r\nlast\r";
  struct Case {
    const char* name;
    // A std::string, because the row with the odd byte contains a zero: its 5 bytes are the two of
    // the mark, A, 0 and a leftover B.
    std::string bytes;
    // Rows with a mark still pass 1252, which shows that the mark outranks the code page.
    UINT codePage;
    std::wstring text;
    UINT encoding;
  } cases[] = {
      {"utf8 mark", "\xEF\xBB\xBF" + utf8, 1252, expected, kTextUtf8},
      {"utf16le mark", "\xFF\xFE" + Utf16Le(text), 1252, expected, kTextUtf16Le},
      {"utf16be mark", "\xFE\xFF" + Utf16Be(text), 1252, expected, kTextUtf16Be},
      {"utf8 by code page", utf8, CP_UTF8, expected, CP_UTF8},
      {"1252", "\x80\xE9\r\nx", 1252, L"\u20ac\u00e9\nx", 1252},
      {"utf8 read as 1252", "\xC3\xBC", 1252, L"\u00c3\u00bc", 1252},
      {"mark only", "\xEF\xBB\xBF", 1252, L"", kTextUtf8},
      {"odd utf16 byte dropped", std::string("\xFF\xFE" "A\0B", 5), 1252, L"A", kTextUtf16Le},
      {"lone carriage returns", "a\rb\r\r\nc", 1252, L"ab\nc", 1252},
      {"empty", "", 1252, L"", 1252},
  };
  for (const auto& c : cases) {
    std::wstring path = folder_.Write(L"t.txt", c.bytes);
    // Junk to begin with, so the rows that expect an empty text prove that the old content is
    // replaced.
    std::wstring got = L"junk";
    UINT encoding = 0;
    ASSERT_EQ(ReadTextFile(path, c.codePage, got, &encoding), 0u) << c.name;
    EXPECT_EQ(got, c.text) << c.name;
    EXPECT_EQ(encoding, c.encoding) << c.name;
  }
}

TEST_F(TextFile, MissingFile) {
  std::wstring got = L"junk";
  EXPECT_EQ(ReadTextFile(folder_ / L"missing.txt", CP_ACP, got), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(got, L"");
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // i * 13 alone would repeat every 256 bytes. The added i >> 9 shifts the pattern by one every
  // 512 bytes, so a view 65536 bytes off differs by 128 in each byte.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + (i >> 9));
  return s;
}

TEST_F(TextFile, MapFileRanges) {
  const std::string data = Pattern(200000);
  std::wstring path = folder_.Write(L"m.bin", data);
  struct Case {
    // 0 sets no limit. Otherwise the size is the smaller of this value and what remains after the
    // offset, so 300000 still gives 200000.
    uint64_t maximum;
    // A view has to start on a multiple of the allocation granularity, 65536, which 70001 is not:
    // in a view starting at 65536 the requested data lies 4465 bytes in.
    uint64_t offset;
    size_t size;
  } cases[] = {{0, 0, 200000}, {100, 0, 100}, {300000, 0, 200000}, {100, 70001, 100},
               {0, 131072, 200000 - 131072}, {0, 199999, 1}, {0, 200000, 0}};
  for (const auto& c : cases) {
    MappedFile file;
    ASSERT_EQ(MapFile(path, PAGE_READONLY, c.maximum, c.offset, file), 0u) << c.offset;
    ASSERT_EQ(file.size, c.size) << c.offset;
    if (c.size) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data), file.size), data.substr(c.offset, c.size));
    }
  }
  MappedFile file;
  // One byte past the end is an error, while an offset equal to the file size, as in the last row
  // above, succeeds with size 0.
  EXPECT_EQ(MapFile(path, PAGE_READONLY, 0, 200001, file), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MapFile(path, PAGE_EXECUTE, 0, 0, file), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MapFile(folder_ / L"missing", PAGE_READONLY, 0, 0, file), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(file.data, nullptr);
  std::wstring empty = folder_.Write(L"empty.bin", "");
  // Windows refuses to create a mapping of an empty file, so this success with size 0 has to come
  // from MapFile itself.
  ASSERT_EQ(MapFile(empty, PAGE_READONLY, 0, 0, file), 0u);
  EXPECT_EQ(file.size, 0u);
}

TEST_F(TextFile, MapFileClosesItsHandlesAndKeepsTheView) {
  std::wstring path = folder_.Write(L"m.bin", "0123456789");
  MappedFile file;
  ASSERT_EQ(MapFile(path, PAGE_READONLY, 0, 0, file), 0u);
  // MapFile's own handle shared reading only: a writer could not open while it lived.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_EQ(file.data[3], '3');
  UnmapFile(file);
  EXPECT_EQ(file.data, nullptr);
  EXPECT_FALSE(file.view);
}

TEST_F(TextFile, MapFileWritableAndCopyOnWrite) {
  std::wstring path = folder_.Write(L"w.bin", "abcdef");
  {
    MappedFile file;
    ASSERT_EQ(MapFile(path, PAGE_WRITECOPY, 0, 0, file), 0u);
    // The write goes to a private copy of the page, so the file keeps its a.
    file.data[0] = 'X';
    EXPECT_EQ(file.data[0], 'X');
  }
  {
    MappedFile file;
    ASSERT_EQ(MapFile(path, PAGE_READWRITE, 0, 2, file), 0u);
    // Offset 2 of abcdef is c. This view writes through to the file, hence the Y but no X in the
    // text read back.
    EXPECT_EQ(file.data[0], 'c');
    file.data[0] = 'Y';
  }
  std::wstring text;
  ASSERT_EQ(ReadTextFile(path, CP_ACP, text), 0u);
  EXPECT_EQ(text, L"abYdef");
}

}  // namespace
}  // namespace vel
