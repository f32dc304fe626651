// Archives written by the writer and read back by the reader: every format,
// with and without password, in one volume and split over several, in a
// separate file and appended to an executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/archive_locate.h"
#include "containers/archive_stub.h"
#include "runtime/runtime_context.h"
#include "tests/containers/archive_test_support.h"
#include "tests/runtime/scratch_folder.h"

namespace vel {
namespace {

using test::Callbacks;
using test::SampleEntry;

// Writes sample entries with varying options and reads them back through the public reader calls.
// ReadBack does the comparing for three of the tests: it opens the archive anew for each pass,
// walks the entries in the order written and checks headers, data, the count of extracted bytes
// and the end of the archive. The tests around it vary the format, password, volume size and stub.
// The password test counts the provider's calls instead, and the executable test also follows the
// stub on its way into the archive and back.
class ArchiveRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
};

struct Case {
  const char* name;
  uint32_t tag;
  const char* password;  // null: none
  uint64_t volumeLimit;  // 0: one volume
};

const Case kCases[] = {
    {"zlib", kTagZlib, nullptr, 0},
    {"lzma", kTagLzma, nullptr, 0},
    {"lzma2", kTagLzma2, nullptr, 0},
    {"zlib password", kTagZlib, "secret", 0},
    {"lzma password", kTagLzma, "secret", 0},
    {"lzma2 password", kTagLzma2, "Pa55-w0rd with spaces", 0},
    {"zlib volumes", kTagZlib, nullptr, 40000},
    {"lzma volumes", kTagLzma, nullptr, 30000},
    {"lzma2 volumes", kTagLzma2, nullptr, 30000},
    {"zlib password volumes", kTagZlib, "x", 25000},
    {"lzma password volumes", kTagLzma, "secret", 20000},
};

// Reads every entry back twice over: headers must match exactly, data through
// the entry stream and through extraction to a file, with its time and attributes.
void ReadBack(const std::wstring& first, const std::wstring& folder, const std::vector<SampleEntry>& entries,
              const char* password, const ScratchFolder& scratch, uint32_t verifyFlags) {
  // A reader only moves forward, so one open archive cannot serve both ways of reading. Each pass
  // gets its own reader and callbacks.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "entry streams" : "extraction");
    Callbacks c;
    if (password) c.passwords = {password};
    c.folder = folder;
    ArchiveReader reader;
    test::InstallCallbacks(reader, c);
    // A fatal assertion leaves only this function. The calling test goes on unless it asks for
    // HasFatalFailure itself.
    ASSERT_EQ(OpenArchiveReader(reader, first.c_str(), nullptr, 0, verifyFlags), 0u);
    uint64_t total = 0;
    for (const SampleEntry& e : entries) {
      EntryHeader h;
      ASSERT_EQ(NextEntry(reader, h), 0u);
      EXPECT_EQ(h.id, e.header.id);
      EXPECT_EQ(h.dataSize, e.header.dataSize);
      // The magic is compared with the constant and not with the sample header, because the writer
      // supplies it.
      EXPECT_EQ(h.magic, kEntryMagic);
      EXPECT_EQ(h.builderValue, e.header.builderValue);
      EXPECT_EQ(h.creationTime, e.header.creationTime);
      EXPECT_EQ(h.lastWriteTime, e.header.lastWriteTime);
      EXPECT_EQ(h.attributes, e.header.attributes);
      EXPECT_EQ(h.productVersion, e.header.productVersion);
      EXPECT_EQ(h.fileVersion, e.header.fileVersion);
      total += h.dataSize;
      if (pass == 0) {
        std::vector<uint8_t> data;
        ASSERT_EQ(test::ReadEntryThroughStream(reader, h, data), 0u);
        EXPECT_TRUE(data == e.data) << "entry " << std::hex << h.id;
      } else {
        // The name uses the low 16 bits of the id, so 0x100 becomes out256. Each file is checked
        // before the next entry is extracted.
        std::wstring target = scratch / (L"out" + std::to_wstring(h.id & 0xFFFF));
        ASSERT_EQ(ExtractEntry(reader, h, target.c_str()), 0u);
        EXPECT_TRUE(test::ReadWholeFile(target) == e.data) << "entry " << std::hex << h.id;
        WIN32_FILE_ATTRIBUTE_DATA info;
        ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info));
        // Wine keeps the archive bit of a new file whatever is set.
        EXPECT_EQ(info.dwFileAttributes & ~FILE_ATTRIBUTE_ARCHIVE, h.attributes & ~FILE_ATTRIBUTE_ARCHIVE);
        uint64_t written = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
        EXPECT_EQ(written, h.lastWriteTime);
        // Cleared only after the attributes have been compared. Windows does not delete a file
        // that is read-only, so an attribute left in place could keep the scratch folder from
        // being removed.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      }
    }
    // The count covers entry data only, not headers, and must be the same whether the data went
    // through a stream or to a file.
    EXPECT_EQ(c.extracted, total);
    EntryHeader after;
    EXPECT_EQ(NextEntry(reader, after), static_cast<DWORD>(ERROR_HANDLE_EOF));
    EXPECT_EQ(CloseArchiveReader(reader), 0u);
  }
}

TEST_F(ArchiveRoundTrip, EveryFormatWithAndWithoutPasswordInOneOrManyVolumes) {
  std::vector<SampleEntry> entries = test::SampleEntries();
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // A new folder for every case. Volumes have fixed names such as Disk0002.vez, so a leftover
    // from an earlier case could otherwise be picked up as the next volume.
    ScratchFolder scratch(L"roundtrip");
    ArchiveWriterOptions options;
    options.formatTag = k.tag;
    options.level = 5;
    std::wstring first = scratch / L"Product.vez";
    options.path = first.c_str();
    options.volumeSizeLimit = k.volumeLimit;
    options.packageCode[0] = 0x42;
    if (k.password) {
      options.password = reinterpret_cast<const uint8_t*>(k.password);
      options.passwordLength = strlen(k.password);
    }
    std::vector<std::wstring> volumes;
    ASSERT_EQ(test::WriteArchive(options, entries, &volumes), 0u);
    ASSERT_FALSE(volumes.empty());
    if (k.volumeLimit) {
      // More than two volumes means at least one in the middle, which both continues from the one
      // before and goes on into the next.
      EXPECT_GT(volumes.size(), 2u);
      EXPECT_EQ(volumes[1], scratch / L"Disk0002.vez");
      // The limit applies to the whole file with its preamble, not just to the data in it.
      for (const std::wstring& v : volumes) EXPECT_LE(test::ReadWholeFile(v).size(), k.volumeLimit);
    } else {
      EXPECT_EQ(volumes.size(), 1u);
    }
    ReadBack(first, scratch.path(), entries, k.password, scratch, kVerifyEveryVolume);
    // Stops after the first case that breaks off, since the assertions in ReadBack cannot end this
    // test themselves.
    if (HasFatalFailure()) return;
  }
}

// The middle entry is empty, so its header is followed directly by the next header and extraction
// has to create a file of 0 bytes.
TEST_F(ArchiveRoundTrip, VolumesOfAFewBytesSplitEveryHeaderAndPropertyField) {
  // Three data bytes per volume: the zlib header, the LZMA properties and
  // every entry header are cut across volumes.
  std::vector<SampleEntry> entries = {test::MakeEntry(kEntrySetupDatabase, 300, 1), test::MakeEntry(kEntryReadme, 0, 2),
                                      test::MakeEntry(0x100, 200, 3)};
  for (uint32_t tag : {kTagZlib, kTagLzma, kTagLzma2}) {
    SCOPED_TRACE(tag);
    ScratchFolder scratch(L"roundtrip");
    ArchiveWriterOptions options;
    options.formatTag = tag;
    std::wstring first = scratch / L"Product.vez";
    options.path = first.c_str();
    options.volumeSizeLimit = kVolumePreamble + 3;
    options.password = reinterpret_cast<const uint8_t*>("pw");
    options.passwordLength = 2;
    std::vector<std::wstring> volumes;
    ASSERT_EQ(test::WriteArchive(options, entries, &volumes), 0u);
    // Fifty full volumes carry 150 bytes of the stream, so passing this number shows that the
    // small limit took effect and that the reader had to change volumes that often.
    EXPECT_GT(volumes.size(), 50u);
    ReadBack(first, scratch.path(), entries, "pw", scratch, kVerifyWritableVolumes);
  }
}

TEST_F(ArchiveRoundTrip, PasswordIsAskedPerVolumeUntilRightAndMaskFlagIsVisible) {
  ScratchFolder scratch(L"roundtrip");
  std::vector<SampleEntry> entries = test::SampleEntries(60000);
  ArchiveWriterOptions options;
  options.formatTag = kTagLzma2;
  std::wstring first = scratch / L"Product.vez";
  options.path = first.c_str();
  options.volumeSizeLimit = 30000;
  options.password = reinterpret_cast<const uint8_t*>("right");
  options.passwordLength = 5;
  options.maskPassword = true;
  std::vector<std::wstring> volumes;
  ASSERT_EQ(test::WriteArchive(options, entries, &volumes), 0u);
  ASSERT_GE(volumes.size(), 2u);

  Callbacks c;
  // Two wrong answers come before the right one, so every volume takes three calls.
  c.passwords = {"wrong", "righ", "right"};
  c.folder = scratch.path();
  ArchiveReader reader;
  test::InstallCallbacks(reader, c);
  ASSERT_EQ(OpenArchiveReader(reader, first.c_str(), nullptr, 0, 0), 0u);
  // All entries are walked although their data is not compared, because a volume is opened only
  // when reading reaches it. Stopping early would leave volumes unasked and the count below too
  // small.
  for (const SampleEntry& e : entries) {
    EntryHeader h;
    ASSERT_EQ(NextEntry(reader, h), 0u);
    ASSERT_EQ(SkipEntryData(reader, h), 0u);
  }
  EXPECT_TRUE(c.sawMasked);
  // Each volume asks with attempts 0, 1, 2.
  ASSERT_EQ(c.attempts.size(), 3 * volumes.size());
  // The attempt number starts again at 0 with each volume: two volumes give 0, 1, 2, 0, 1, 2. A
  // password that fitted one volume is not silently used for the next.
  for (size_t i = 0; i < c.attempts.size(); ++i) EXPECT_EQ(c.attempts[i], i % 3);
}

TEST_F(ArchiveRoundTrip, ExecutableCarriesTheArchiveAndItsStubIsRestoredByteForByte) {
  ScratchFolder scratch(L"roundtrip");
  // The stub: this test program with a certificate table of its own at its end.
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::vector<uint8_t> stub = test::ReadWholeFile(self);
  ASSERT_GE(stub.size(), kMinArchiveOffset);
  while (stub.size() % 8) stub.push_back(0);
  PeSavedFields fields;
  // The offsets found here stay valid, because the certificate is added at the end and moves
  // nothing in front of it.
  ASSERT_EQ(FindPeSavedFields(stub.data(), stub.size(), fields), 0u);
  // Has to be taken before the certificate is appended. The size is a multiple of 8 at this point,
  // as the PE format wants for the start of a certificate table.
  uint32_t certificateOffset = static_cast<uint32_t>(stub.size());
  std::vector<uint8_t> certificate(24, 0xC5);
  // A certificate entry starts with its own length, so the first four bytes say 24 and the rest is
  // filler.
  StoreU32(certificate.data(), static_cast<uint32_t>(certificate.size()));
  stub.insert(stub.end(), certificate.begin(), certificate.end());
  // The security directory holds a file offset and, four bytes on, a size. Unlike the other
  // directories, its first field is not an address in the loaded image.
  StoreU32(stub.data() + fields.securityDirectory, certificateOffset);
  StoreU32(stub.data() + fields.securityDirectory + 4, static_cast<uint32_t>(certificate.size()));
  // A made-up checksum. The restored stub must show it again, which works only if the old value
  // was saved, not if it is calculated anew.
  StoreU32(stub.data() + fields.checkSum, 0x00ABCDEF);
  std::wstring stubPath = scratch / L"stub.exe";
  test::WriteWholeFile(stubPath, stub);

  for (uint64_t limit : {uint64_t{0}, uint64_t{50000}}) {
    SCOPED_TRACE(limit ? "with further volumes" : "one volume");
    std::vector<SampleEntry> entries = test::SampleEntries(120000);
    std::wstring exe = scratch / L"Setup.exe";
    ArchiveWriterOptions options;
    options.formatTag = kTagLzma;
    options.path = exe.c_str();
    options.stubPath = stubPath.c_str();
    options.volumeSizeLimit = limit;
    std::vector<std::wstring> volumes;
    ASSERT_EQ(test::WriteArchive(options, entries, &volumes), 0u);
    ASSERT_EQ(volumes[0], exe);

    std::vector<uint8_t> whole = test::ReadWholeFile(exe);
    EXPECT_EQ(whole.size() % 8, 0u) << "the archive is padded to a multiple of 8 bytes";
    ArchiveKind kind;
    uint64_t offset = 0;
    ASSERT_EQ(LocateArchive(exe.c_str(), kind, offset), 0u);
    EXPECT_EQ(kind, ArchiveKind::Executable);
    // The archive starts directly behind the certificate table: padded stub plus 24 bytes is again
    // a multiple of 8, so no gap is needed.
    EXPECT_EQ(offset, stub.size());
    EXPECT_EQ(LoadU32(whole.data() + fields.securityDirectory), 0u) << "the old table no longer ends the file";
    // A signature block appended after the archive is not read as archive data.
    std::vector<uint8_t> signedFile = whole;
    signedFile.insert(signedFile.end(), 4096, 0x5A);
    test::WriteWholeFile(exe, signedFile);
    // The block of 4096 bytes makes the file longer than its archive. ReadBack expects
    // ERROR_HANDLE_EOF after the last entry, so the reader must not go by the size of the file.
    ReadBack(exe, scratch.path(), entries, nullptr, scratch, kVerifyEveryVolume);

    // The copy cut at the archive offset becomes the original stub again.
    std::wstring copy = scratch / L"SetupExe.$$$";
    test::WriteWholeFile(copy, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(offset)));
    ASSERT_EQ(RestoreStub(copy.c_str()), 0u);
    // The comparison covers the certificate table, its directory entry and the checksum, so every
    // field that the writer changed must be back, and the locator must be gone.
    EXPECT_TRUE(test::ReadWholeFile(copy) == stub);
  }
}

}  // namespace
}  // namespace vel
