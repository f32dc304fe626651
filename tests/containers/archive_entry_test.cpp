// Entry headers from files, the version comparison of two headers, and what
// extraction and the entry stream do to files and to the reader's position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_context.h"
#include "tests/containers/archive_test_support.h"
#include "tests/runtime/scratch_folder.h"

namespace vel {
namespace {

// Checks single entries from both ends: headers built in memory or taken from real files, and the
// data that follows a header in an archive. The comparison test needs no files, while the fixture
// tests work in a scratch folder after RuntimeInit. Where an archive is involved, the test writes
// it, opens a reader, gets a header with NextEntry or SeekEntry and hands that header to
// ExtractEntry or OpenEntryStream. Reader and header belong together, because the data is read
// from the reader's current position, and a further NextEntry shows whether that position is right
// afterwards.
EntryHeader Header(uint64_t product, uint64_t file, uint64_t size, uint64_t written) {
  EntryHeader h{};
  h.magic = kEntryMagic;
  h.productVersion = product;
  h.fileVersion = file;
  h.dataSize = size;
  h.lastWriteTime = written;
  return h;
}

TEST(CompareEntryVersions, VersionsFirstThenSizesAndTimes) {
  // Versions are compared as whole 64-bit numbers with the major part on top: 0x0001000000000000
  // ranks above 0x0000000100000000, so the second row gives -1 although its write time of 900 is
  // newer than 500.
  const EntryHeader v1 = Header(0x0001000000000000, 0x0001000000000000, 10, 500);
  struct {
    const char* name;
    EntryHeader a, b;
    int result;
  } cases[] = {
      {"higher product version", Header(0x0002000000000000, 0, 10, 1), v1, 1},
      {"lower file version", Header(0x0001000000000000, 0x0000000100000000, 10, 900), v1, -1},
      {"no versions: newer write time", Header(0, 0, 10, 600), Header(0, 0, 99, 500), 1},
      {"no versions: older write time", Header(0, 0, 10, 400), Header(0, 0, 10, 500), -1},
      {"no versions: same time, other size", Header(0, 0, 10, 500), Header(0, 0, 11, 500), 0},
      {"same versions and size", Header(0x0001000000000000, 0x0001000000000000, 10, 1), v1, 0},
      {"same versions, other size, newer", Header(0x0001000000000000, 0x0001000000000000, 11, 501), v1, 1},
      {"same versions, other size, older", Header(0x0001000000000000, 0x0001000000000000, 11, 499), v1, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareEntryVersions(&c.a, &c.b), c.result);
    // Swapping the arguments must flip the sign. Callers can then pass the two headers in either
    // order, and a result of 0 stays 0.
    EXPECT_EQ(CompareEntryVersions(&c.b, &c.a), -c.result);
  }
  // A null header ranks below a present one, and two nulls are equal, so the order stays
  // consistent when one side does not exist.
  EXPECT_EQ(CompareEntryVersions(nullptr, &v1), -1);
  EXPECT_EQ(CompareEntryVersions(&v1, nullptr), 1);
  EXPECT_EQ(CompareEntryVersions(nullptr, nullptr), 0);
}

class ArchiveEntries : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a runtime that
  // did not start.
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  ScratchFolder scratch_{L"entries"};
};

TEST_F(ArchiveEntries, HeaderFromFileTakesSizeTimesAttributesAndVersions) {
  std::wstring file = scratch_.Write(L"plain.txt", std::string(1234, 'x'));
  // FILETIME lists the low half first, so this pair is the 64-bit time 0x01D0000012345678 expected
  // in the header below.
  FILETIME written{0x12345678, 0x01D00000};
  HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN);
  EntryHeader header;
  ASSERT_EQ(EntryHeaderFromFile(file.c_str(), header), 0u);
  EXPECT_EQ(header.magic, kEntryMagic);
  // A file has no entry id of its own; the id is given later, when the file is added to an
  // archive.
  EXPECT_EQ(header.id, 0u);
  EXPECT_EQ(header.dataSize, 1234u);
  EXPECT_EQ(header.lastWriteTime, 0x01D0000012345678ull);
  EXPECT_NE(header.creationTime, 0u);
  EXPECT_TRUE(header.attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(header.productVersion, 0u);
  EXPECT_EQ(header.fileVersion, 0u);
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

  // A system library has a version resource.
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_EQ(EntryHeaderFromFile((std::wstring(system) + L"\\kernel32.dll").c_str(), header), 0u);
  EXPECT_NE(header.fileVersion, 0u);
  EXPECT_NE(header.productVersion, 0u);

  // The header still holds the values of kernel32.dll here. A failed call must overwrite them, and
  // kNoAttributes then marks that there is no file behind the header.
  EXPECT_EQ(EntryHeaderFromFile((scratch_ / L"missing").c_str(), header), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(header.id, 0u);
  EXPECT_EQ(header.attributes, kNoAttributes);
  // The pattern would match plain.txt, yet it is refused as a parameter: a header describes one
  // named file, not the first match of a search.
  EXPECT_EQ(EntryHeaderFromFile((scratch_ / L"*.txt").c_str(), header), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ArchiveEntries, FilesGoInAndComeOutWithTheirHeaders) {
  std::wstring source = scratch_.Write(L"source.bin", std::string(100000, 'q') + "tail");
  EntryHeader fromFile;
  ASSERT_EQ(EntryHeaderFromFile(source.c_str(), fromFile), 0u);
  std::wstring archive = scratch_ / L"a.vez";
  ArchiveWriterOptions options;
  options.path = archive.c_str();
  options.formatTag = kTagZlib;
  ArchiveWriterPtr writer;
  ASSERT_EQ(CreateArchiveWriter(options, writer), 0u);
  ASSERT_EQ(AddArchiveFile(*writer, 0x77, source.c_str()), 0u);
  // A file that cannot be found must leave the writer usable. Finishing still succeeds below, and
  // the reader then finds entry 0x77 and nothing after it.
  EXPECT_EQ(AddArchiveFile(*writer, 0x78, (scratch_ / L"missing").c_str()), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(FinishArchiveWriter(*writer), 0u);

  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, kVerifyEveryVolume), 0u);
  EntryHeader h;
  ASSERT_EQ(NextEntry(reader, h), 0u);
  EXPECT_EQ(h.id, 0x77u);
  EXPECT_EQ(h.dataSize, fromFile.dataSize);
  EXPECT_EQ(h.lastWriteTime, fromFile.lastWriteTime);
  EXPECT_EQ(h.attributes, fromFile.attributes);
  // The target exists read-only: it is replaced.
  std::wstring target = scratch_.Write(L"target.bin", "old");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_EQ(ExtractEntry(reader, h, target.c_str()), 0u);
  EXPECT_TRUE(test::ReadWholeFile(target) == test::ReadWholeFile(source));
  // Extraction has consumed exactly the data of the entry, so the next header read meets the end
  // of the archive.
  EXPECT_EQ(NextEntry(reader, h), static_cast<DWORD>(ERROR_HANDLE_EOF));
}

TEST_F(ArchiveEntries, EntryStreamReadsOnlyItsEntryAndClosingSkipsTheRest) {
  std::vector<test::SampleEntry> entries = test::SampleEntries(200000);
  std::wstring archive = scratch_ / L"a.vez";
  ArchiveWriterOptions options;
  options.path = archive.c_str();
  options.formatTag = kTagLzma;
  ASSERT_EQ(test::WriteArchive(options, entries), 0u);
  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, 0), 0u);
  EntryHeader h;
  ASSERT_EQ(NextEntry(reader, h), 0u);
  {
    StreamPtr s;
    ASSERT_EQ(OpenEntryStream(reader, h, s), 0u);
    uint64_t size = 0;
    ASSERT_EQ(StreamSize(*s, size), 0u);
    EXPECT_EQ(size, h.dataSize);
    // Ten bytes more than the entry holds are asked for. The read must stop at the entry's end
    // with ERROR_HANDLE_EOF and report dataSize bytes, instead of running on into the next header.
    std::vector<uint8_t> all(h.dataSize + 10);
    size_t got = 0;
    EXPECT_EQ(StreamRead(*s, all.data(), all.size(), true, &got), static_cast<DWORD>(ERROR_HANDLE_EOF));
    EXPECT_EQ(got, h.dataSize);
    all.resize(got);
    EXPECT_TRUE(all == entries[0].data);
    EXPECT_EQ(CloseStream(s), 0u);
  }
  // Read a little of the big entry, close: the next header follows.
  ASSERT_EQ(SeekEntry(reader, 0x100, h), 0u);
  {
    StreamPtr s;
    ASSERT_EQ(OpenEntryStream(reader, h, s), 0u);
    uint8_t first[100];
    ASSERT_EQ(StreamRead(*s, first, sizeof(first), true, nullptr), 0u);
    // Id 0x100 belongs to the fourth sample entry. The position reported below counts from the
    // start of that entry's data, not from the start of the archive.
    EXPECT_EQ(std::memcmp(first, entries[3].data.data(), sizeof(first)), 0);
    uint64_t position = 0;
    ASSERT_EQ(StreamTell(*s, position), 0u);
    EXPECT_EQ(position, 100u);
    // Closing has to skip the unread rest of the entry. Without that, NextEntry would take data
    // bytes for a header and fail on the magic.
    EXPECT_EQ(CloseStream(s), 0u);
  }
  ASSERT_EQ(NextEntry(reader, h), 0u);
  EXPECT_EQ(h.id, 0x101u);
}

TEST_F(ArchiveEntries, FailedExtractionLeavesNoPartialFile) {
  std::wstring archive = scratch_ / L"a.vez";
  ArchiveWriterOptions options;
  options.path = archive.c_str();
  ArchiveWriterPtr writer;
  ASSERT_EQ(CreateArchiveWriter(options, writer), 0u);
  test::SampleEntry e = test::MakeEntry(9, 50000, 3);
  EntryHeader claimed = e.header;
  // Raw writing goes around the writer's own size check, which would refuse a header and data that
  // disagree. The magic must be right here, or NextEntry would already fail and extraction would
  // never be reached.
  claimed.magic = kEntryMagic;
  claimed.dataSize = 80000;  // more than the stream holds
  uint8_t raw[kEntryHeaderSize];
  EncodeRecord(kEntryHeaderLayout, claimed, raw);
  ASSERT_EQ(WriteArchiveRaw(*writer, raw, sizeof(raw)), 0u);
  ASSERT_EQ(WriteArchiveRaw(*writer, e.data.data(), e.data.size()), 0u);
  ASSERT_EQ(FinishArchiveWriter(*writer), 0u);

  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, 0), 0u);
  EntryHeader h;
  ASSERT_EQ(NextEntry(reader, h), 0u);
  std::wstring target = scratch_ / L"partial.bin";
  // The header promises 80000 bytes and the stream ends after 50000, so extraction fails partway.
  // The target must then be gone, so that a cut file is not taken for a complete one.
  EXPECT_EQ(ExtractEntry(reader, h, target.c_str()), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace vel
