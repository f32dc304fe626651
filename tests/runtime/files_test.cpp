/*
 * Exercises the file helpers on real files in a scratch folder: lookup, times, size, test opens,
 * attributes, deletion and copying. States are set up and results checked largely with direct
 * Win32 calls, so a helper is not judged by itself alone. Outputs are often filled with a marker
 * such as 77 or 99 first, which shows that a failing call clears them. Handles opened with share
 * mode 0 play the part of another user of the file, and have to be closed before the contents can
 * be read back.
 */
#include "runtime/file_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/handles.h"
#include "runtime/runtime_context.h"
#include "scratch_folder.h"

namespace vel {
namespace {

// The first term repeats every 256 bytes and the second grows by one every 1024, so byte 0 is 0
// and byte 1024 is 1. Chunks that are swapped or repeated therefore usually differ.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + (i >> 10));
  return s;
}

// Returns an empty string for a file that cannot be opened, so an expected empty result does not
// prove that the file exists.
std::string ReadAll(const std::wstring& path) {
  UniqueHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  std::string data;
  if (!h) return data;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h.get(), chunk, sizeof chunk, &got, nullptr) && got) data.append(chunk, got);
  return data;
}

// Splits the count into two 32-bit halves: 5 gives low 5 and high 0. Ticks puts them together
// again.
FILETIME MakeTime(uint64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

class FileOps : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
  ScratchFolder folder_{L"files"};
};

TEST_F(FileOps, ExistenceAndFindData) {
  std::wstring file = folder_.Write(L"a.txt", "abc");
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(folder_.path()));
  EXPECT_FALSE(FileExists(folder_ / L"missing"));
  EXPECT_FALSE(FileExists(L""));

  WIN32_FIND_DATAW data;
  ASSERT_EQ(FindFileData(file, false, data), 0u);
  EXPECT_STREQ(data.cFileName, L"a.txt");
  EXPECT_EQ(data.nFileSizeLow, 3u);

  std::wstring pattern = folder_ / L"*.txt";
  data.nFileSizeLow = 77;
  // With false, a wildcard is refused even though a.txt would match it; with true, the same
  // pattern finds the file. An empty path is refused even with true.
  EXPECT_EQ(FindFileData(pattern, false, data), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(data.nFileSizeLow, 0u);
  ASSERT_EQ(FindFileData(pattern, true, data), 0u);
  EXPECT_STREQ(data.cFileName, L"a.txt");
  EXPECT_EQ(FindFileData(L"", true, data), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  data.nFileSizeLow = 77;
  data.cFileName[0] = L'x';
  EXPECT_EQ(FindFileData(folder_ / L"missing", false, data), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(data.nFileSizeLow, 0u);
  EXPECT_EQ(data.cFileName[0], L'\0');
}

TEST_F(FileOps, TimesAndSize) {
  std::wstring file = folder_.Write(L"t.bin", Pattern(12345));
  const uint64_t when = 132000000000000000ull;  // 2019
  {
    UniqueHandle h(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME t = MakeTime(when);
    // The arguments are creation, access and write time; the null leaves the creation time as it
    // was. The block then closes the handle before the times are read.
    ASSERT_TRUE(SetFileTime(h.get(), nullptr, &t, &t));
  }
  FILETIME created{}, accessed{}, written{};
  EXPECT_TRUE(FileTimes(file, &created, &accessed, &written));
  EXPECT_EQ(Ticks(written), when);
  EXPECT_NE(Ticks(created), 0u);
  // Each output may be null; the return value alone then tells whether the file was found.
  EXPECT_TRUE(FileTimes(file, nullptr, nullptr, nullptr));
  EXPECT_EQ(FileSize(file), 12345u);

  written = MakeTime(5);
  EXPECT_FALSE(FileTimes(folder_ / L"missing", &created, &accessed, &written));
  EXPECT_EQ(Ticks(written), 0u);
  EXPECT_EQ(Ticks(created), 0u);
  // A missing file has size 0, so FileSize cannot tell it from an empty one.
  EXPECT_EQ(FileSize(folder_ / L"missing"), 0u);
}

TEST_F(FileOps, SizeBeyondFourGigabytes) {
  std::wstring file = folder_ / L"big.bin";
  {
    UniqueHandle h(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h);
    LARGE_INTEGER at;
    // This is 5 GiB plus 16 bytes. Its low 32 bits alone are 0x40000010, so a size that lost its
    // high half would come out as 1 GiB plus 16.
    at.QuadPart = 0x140000010ll;
    ASSERT_TRUE(SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN));
    // Sets the length without writing the bytes in between.
    ASSERT_TRUE(SetEndOfFile(h.get()));
  }
  EXPECT_EQ(FileSize(file), 0x140000010ull);
}

TEST_F(FileOps, TestOpenFoldersFilesAndSharing) {
  std::wstring file = folder_.Write(L"o.txt", "x");
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, so a folder is a case of its
  // own for TestOpen.
  EXPECT_EQ(TestOpen(folder_.path(), FILE_READ_DATA), 0u);
  EXPECT_EQ(TestOpen(file, GENERIC_READ | GENERIC_WRITE), 0u);
  EXPECT_EQ(TestOpen(folder_ / L"missing", GENERIC_READ), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // This exclusive open also shows that the earlier TestOpen calls left no handle behind; one
  // would make it fail.
  UniqueHandle exclusive(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(exclusive);
  EXPECT_EQ(TestOpen(file, GENERIC_READ), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(FileOps, MakeWritableClearsReadOnlyAndSystemOnly) {
  std::wstring file = folder_.Write(L"ro.txt", "x");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(MakeWritable(file));
  EXPECT_EQ(GetFileAttributesW(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  // Here no attribute is left once read-only is cleared, unlike above, where hidden has to
  // survive.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(MakeWritable(file));
  EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(MakeWritable(folder_ / L"missing"));
}

TEST_F(FileOps, DeleteFileChecked) {
  // Deleting what is not there counts as success, whether the file or its whole folder is missing.
  EXPECT_EQ(DeleteFileChecked(folder_ / L"missing.txt"), 0u);
  EXPECT_EQ(DeleteFileChecked(folder_ / L"no\\such\\folder.txt"), 0u);

  std::wstring readOnly = folder_.Write(L"ro.txt", "x");
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_FALSE(DeleteFileW(readOnly.c_str()));  // the plain call refuses it
  EXPECT_EQ(DeleteFileChecked(readOnly), 0u);
  EXPECT_FALSE(FileExists(readOnly));

  std::wstring busy = folder_.Write(L"busy.txt", "x");
  // The handle does not share deletion, so the delete must fail and leave the file in place.
  UniqueHandle open(CreateFileW(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(open);
  EXPECT_EQ(DeleteFileChecked(busy), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(FileExists(busy));
}

TEST_F(FileOps, CopyFileDataCopiesDataAttributesAndWriteTime) {
  // Three full chunks and a partial one, so the copy loop has to repeat and also handle a short
  // last read.
  std::string data = Pattern(3 * kCopyChunk + 1234);
  std::wstring source = folder_.Write(L"src.bin", data);
  const uint64_t when = 131000000000000000ull;
  {
    UniqueHandle h(CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME t = MakeTime(when);
    ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &t));
  }
  // Read-only comes last, because the file could not be opened for writing to set its time
  // afterwards.
  ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  std::wstring target = folder_ / L"dst.bin";
  uint64_t copied = 0;
  ASSERT_EQ(CopyFileData(source, target, kCopyWholeFile, &copied), 0u);
  EXPECT_EQ(copied, data.size());
  EXPECT_EQ(ReadAll(target), data);
  DWORD attributes = GetFileAttributesW(target.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  FILETIME written{};
  ASSERT_TRUE(FileTimes(target, nullptr, nullptr, &written));
  EXPECT_EQ(Ticks(written), when);
}

TEST_F(FileOps, CopyFileDataStopsAtTheLimit) {
  std::string data = Pattern(2 * kCopyChunk + 10);
  std::wstring source = folder_.Write(L"src.bin", data);
  // The limits lie on and around the edges: nothing, one byte, exactly a chunk, a chunk and part
  // of the next, the exact size, and one byte more. With kCopyChunk + 7, one full chunk is
  // followed by 7 bytes; a limit past the end copies the whole file and is no error.
  struct Case {
    uint64_t limit;
    size_t expected;
  } cases[] = {{0, 0}, {1, 1}, {kCopyChunk, kCopyChunk}, {kCopyChunk + 7, kCopyChunk + 7},
               {data.size(), data.size()}, {data.size() + 1, data.size()}};
  for (const auto& c : cases) {
    std::wstring target = folder_ / (L"dst" + std::to_wstring(c.limit));
    uint64_t copied = 99;
    ASSERT_EQ(CopyFileData(source, target, c.limit, &copied), 0u) << c.limit;
    EXPECT_EQ(copied, c.expected) << c.limit;
    EXPECT_EQ(ReadAll(target), data.substr(0, c.expected)) << c.limit;
  }
}

TEST_F(FileOps, CopyFileDataRemovesTheTargetItCreatedWhenReadingFails) {
  // Under Wine, Z:\proc\self\mem opens and describes itself like a file, but
  // reading it at offset 0 fails: the copy fails after creating the target.
  const std::wstring source = L"Z:\\proc\\self\\mem";
  if (!FileExists(source)) GTEST_SKIP() << "needs a source that opens but cannot be read";
  std::wstring target = folder_ / L"dst.bin";
  uint64_t copied = 99;
  EXPECT_NE(CopyFileData(source, target, kCopyWholeFile, &copied), 0u);
  // The count goes back to 0 along with the removed target.
  EXPECT_EQ(copied, 0u);
  EXPECT_FALSE(FileExists(target));
}

TEST_F(FileOps, CopyFileDataLeavesForeignTargetsAlone) {
  std::wstring target = folder_.Write(L"dst.bin", "keep me");
  uint64_t copied = 99;
  // The source fails to open, and by then the existing target must not have been emptied.
  EXPECT_EQ(CopyFileData(folder_ / L"missing.bin", target, kCopyWholeFile, &copied),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(ReadAll(target), "keep me");

  std::wstring source = folder_.Write(L"src.bin", "data");
  UniqueHandle busy(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(busy);
  // The target cannot be opened here, so it is not the copy's to remove. The handle is released
  // before ReadAll, which could not open the file otherwise.
  EXPECT_EQ(CopyFileData(source, target, kCopyWholeFile, &copied), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  busy.reset();
  EXPECT_EQ(ReadAll(target), "keep me");
  // A missing target folder is an error; the copy does not create it.
  EXPECT_EQ(CopyFileData(source, folder_ / L"no\\such\\dst.bin", kCopyWholeFile, &copied),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace vel
