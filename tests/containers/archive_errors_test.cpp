// How the reader refuses what it cannot use: files that are no archive,
// volumes of another package or out of order, wrong passwords, damaged check
// blocks and streams, and entries asked for out of order.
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

// Exercises the failure paths of locating, opening and reading archives, of restoring a stub and
// of the writer. Most tests write a good archive through the fixture, change a few bytes or the
// expectations, and compare the exact error code, since callers tell the cases apart by it.
// Scripted callbacks stand in for the password and volume providers and record each call, which
// shows what the reader asked for and in what order. Beyond the error itself, the tests check what
// is left afterwards: closed volumes, unchanged copies and no stray output files.
class ArchiveErrors : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }

  // Writes a small archive and returns its volume files.
  std::vector<std::wstring> Write(const std::wstring& first, uint32_t tag, uint64_t limit = 0,
                                  const char* password = nullptr, uint8_t package = 0x11, uint64_t setValue = 7) {
    ArchiveWriterOptions options;
    options.formatTag = tag;
    options.path = first.c_str();
    options.volumeSizeLimit = limit;
    // Only the first byte of the package code varies, so two archives written with 0x11 and 0x99
    // differ in their package and can otherwise have the same shape.
    options.packageCode[0] = package;
    options.setValue = setValue;
    if (password) {
      options.password = reinterpret_cast<const uint8_t*>(password);
      options.passwordLength = strlen(password);
    }
    std::vector<std::wstring> volumes;
    // A fatal assertion can only be used in a function that returns void, so a failed write is
    // recorded here and the caller goes on with whatever volumes were listed.
    EXPECT_EQ(test::WriteArchive(options, test::SampleEntries(40000), &volumes), 0u);
    return volumes;
  }

  ScratchFolder scratch_{L"archive_errors"};
};

// Builds a file of 20000 bytes that has just enough for LocateArchive: the MZ mark and a locator.
// The locator must be encoded before the checksum is taken, because the checksum is computed from
// the bytes in the file. The wrong variant is off by one, so nothing but the checksum can be the
// cause of the refusal.
std::vector<uint8_t> ExecutableWithLocator(uint32_t archiveOffset, bool rightChecksum) {
  std::vector<uint8_t> file(20000, 0);
  file[0] = 'M';
  file[1] = 'Z';
  ArchiveLocator locator{kLocatorMagic, 0x1234, 0, 0, archiveOffset, 0};
  EncodeRecord(kLocatorLayout, locator, file.data());
  StoreU32(file.data() + kLocatorHashedEnd, LocatorChecksum(file.data()) + (rightChecksum ? 0 : 1));
  return file;
}

TEST_F(ArchiveErrors, LocateTellsArchiveFilesExecutablesAndEverythingElse) {
  std::wstring archive = scratch_ / L"a.vez";
  Write(archive, kTagZlib);
  // Both ends of the offset range are accepted and their outer neighbours refused: 16384 passes
  // and 16383 does not, 0x10000000 passes and 0x10000001 does not. The file is only 20000 bytes
  // long in all these rows, so locating checks the range of the offset and not whether the file
  // reaches that far.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: the archive written above
    DWORD error;
    ArchiveKind kind;
    uint64_t offset;
  } cases[] = {
      {"archive file", {}, 0, ArchiveKind::ArchiveFile, 0},
      {"executable, lowest offset", ExecutableWithLocator(16384, true), 0, ArchiveKind::Executable, 16384},
      {"executable, highest offset", ExecutableWithLocator(0x10000000, true), 0, ArchiveKind::Executable, 0x10000000},
      {"offset below 16384", ExecutableWithLocator(16383, true), ERROR_BAD_FORMAT, ArchiveKind::None, 0},
      {"offset above 0x10000000", ExecutableWithLocator(0x10000001, true), ERROR_BAD_FORMAT, ArchiveKind::None, 0},
      {"wrong locator checksum", ExecutableWithLocator(20000, false), ERROR_BAD_FORMAT, ArchiveKind::None, 0},
      {"executable without locator", std::vector<uint8_t>(30000, 0), ERROR_BAD_FORMAT, ArchiveKind::None, 0},
      {"tag vez5", {}, ERROR_BAD_FORMAT, ArchiveKind::None, 0},
      {"short file", {'M', 'Z', 0}, ERROR_BAD_FORMAT, ArchiveKind::None, 0},
  };
  // The row is filled with zeros in the table and gets its MZ mark here, so it fails for the lack
  // of a locator and not for the lack of the mark. The index has to follow the table if rows are
  // added or moved.
  cases[6].bytes[0] = 'M';
  cases[6].bytes[1] = 'Z';
  cases[7].bytes = test::ReadWholeFile(archive);
  // The bytes are those of the archive accepted in the first row except for this one, so the
  // refusal comes from the format tag alone.
  cases[7].bytes[19] = '5';
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = archive;
    if (!c.bytes.empty()) {
      path = scratch_ / L"candidate";
      test::WriteWholeFile(path, c.bytes);
    }
    // Both outputs start with values that a refused file must not return. LocateArchive therefore
    // has to set them to None and 0 itself, and callers need not clear them first.
    ArchiveKind kind = ArchiveKind::Executable;
    uint64_t offset = 99;
    EXPECT_EQ(LocateArchive(path.c_str(), kind, offset), c.error);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(offset, c.offset);
  }
  ArchiveKind kind;
  uint64_t offset;
  EXPECT_EQ(LocateArchive((scratch_ / L"missing").c_str(), kind, offset), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// One change to the first volume (or to what the reader expects) and the error it gives.
TEST_F(ArchiveErrors, OpeningRefusesVolumesThatDoNotFit) {
  std::wstring archive = scratch_ / L"a.vez";
  Write(archive, kTagZlib);
  const std::vector<uint8_t> good = test::ReadWholeFile(archive);
  // The remaining fifteen bytes are zero, as in the options the archive was written with, so the
  // whole code matches.
  const uint8_t rightPackage[16] = {0x11};
  const uint8_t otherPackage[16] = {0x12};
  struct Case {
    const char* name;
    size_t offset;  // byte to change, or SIZE_MAX
    uint8_t value;
    const uint8_t* package;
    // The archive was written with set value 7. An expected value of 0 accepts it, as does a null
    // package, so both mean that nothing particular is expected; 8 is a real expectation and
    // fails.
    uint64_t setValue;
    DWORD error;
  } cases[] = {
      {"unchanged", SIZE_MAX, 0, nullptr, 0, 0},
      {"expected package and set value", SIZE_MAX, 0, rightPackage, 7, 0},
      {"writer version", 20, 0x0F, nullptr, 0, ERROR_INVALID_DATA},
      {"foreign package code", SIZE_MAX, 0, otherPackage, 0, ERROR_INVALID_TARGET_HANDLE},
      {"other archive set value", SIZE_MAX, 0, nullptr, 8, ERROR_INVALID_TARGET_HANDLE},
      {"first volume numbered 1", 28, 1, nullptr, 0, ERROR_INVALID_INDEX},
      {"check block without password", 64, 0x5A, nullptr, 0, ERROR_INVALID_DATA},
      {"volume too small for its check block", 32, 70, nullptr, 0, ERROR_INVALID_DATA},
      {"zlib method", 72, 0x77, nullptr, 0, status::kUnsupportedCompression},
      {"zlib dictionary preset bit", 73, 0xBB, nullptr, 0, status::kUnsupportedCompression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy of the good archive, so changes do not add up from row to
    // row.
    std::vector<uint8_t> bytes = good;
    if (c.offset != SIZE_MAX) {
      // The number at offset 32 is eight bytes long and starts with its lowest byte. Clearing all
      // of it first makes the value exactly 70; changing one byte alone would leave the upper
      // bytes of the real size in place.
      if (c.offset == 32) std::memset(bytes.data() + 32, 0, 8);
      bytes[c.offset] = c.value;
    }
    std::wstring path = scratch_ / L"changed.vez";
    test::WriteWholeFile(path, bytes);
    Callbacks callbacks;
    ArchiveReader reader;
    test::InstallCallbacks(reader, callbacks);
    EXPECT_EQ(OpenArchiveReader(reader, path.c_str(), c.package, c.setValue, 0), c.error);
    // None of these archives is enciphered. Even a check block that does not match must be
    // reported as bad data and not lead to a question for a password.
    EXPECT_EQ(callbacks.passwordCalls, 0u);
    if (c.error) {
      EXPECT_FALSE(reader.volume) << "every failure closes the volume";
    }
    if (c.error && c.error != status::kUnsupportedCompression) {
      // The volume provider heard of the failure of the given path (not of the decoder's).
      ASSERT_FALSE(callbacks.volumeErrors.empty());
      EXPECT_EQ(callbacks.volumeErrors[0], c.error);
    }
  }
}

TEST_F(ArchiveErrors, LzmaPropertiesThatCannotBeDecodedGive618) {
  // An LZMA2 property byte p up to 39 stands for a dictionary of (2 | (p & 1)) << (p / 2 + 11)
  // bytes, so 38 asks for 2 GiB; 40 is the highest defined value and 41 is invalid. The first LZMA
  // byte is (pb * 5 + lp) * 9 + lc: 103 means pb 2, lp 1 and lc 4, and lc + lp is 5. In the last
  // row 0x5D is valid, and the four bytes after it give a dictionary of 0x70000000 bytes, which is
  // 1.75 GiB.
  struct Case {
    const char* name;
    uint32_t tag;
    std::vector<uint8_t> properties;
  } cases[] = {
      {"lzma2 property 41", kTagLzma2, {41}},
      {"lzma2 dictionary above the cap", kTagLzma2, {38}},
      {"lzma lc+lp above 4", kTagLzma, {9 * 5 * 2 + 9 * 1 + 4}},
      {"lzma dictionary above the cap", kTagLzma, {0x5D, 0, 0, 0, 0x70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring archive = scratch_ / L"p.vez";
    Write(archive, c.tag);
    std::vector<uint8_t> bytes = test::ReadWholeFile(archive);
    // Only as many bytes are replaced as the row lists. The lc+lp row changes the first property
    // byte and keeps the dictionary size that the writer stored.
    std::copy(c.properties.begin(), c.properties.end(), bytes.begin() + kVolumePreamble);
    test::WriteWholeFile(archive, bytes);
    ArchiveReader reader;
    // The properties are read while opening, so the error comes from here and not from the first
    // read, and no half-made decoder stays in the reader.
    EXPECT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, 0), status::kUnsupportedCompression);
    EXPECT_FALSE(reader.decoder);
  }
}

TEST_F(ArchiveErrors, PasswordsThatDoNotFitAreAskedAgainUntilTheProviderGivesUp) {
  std::wstring archive = scratch_ / L"a.vez";
  Write(archive, kTagLzma2, 0, "right");
  {
    ArchiveReader reader;  // no provider at all
    EXPECT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, 0), static_cast<DWORD>(ERROR_FILE_ENCRYPTED));
  }
  Callbacks c;
  // Three near misses: another word, another case and one letter short. The provider is called a
  // fourth time, has nothing left and returns its own error, which the reader must pass on
  // unchanged; hence the attempts 0 to 3 below.
  c.passwords = {"wrong", "Right", "righ"};
  c.giveUpError = ERROR_CANCELLED;
  c.maxVolumeCalls = 0;
  ArchiveReader reader;
  test::InstallCallbacks(reader, c);
  EXPECT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, 0), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(c.attempts, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_FALSE(reader.volume);

  // A wrong password never passes for a damaged archive: the same archive
  // without its flag has a check block that does not match.
  std::vector<uint8_t> bytes = test::ReadWholeFile(archive);
  bytes[24] &= ~kVolumeEnciphered;
  test::WriteWholeFile(archive, bytes);
  Callbacks plain;
  ArchiveReader again;
  test::InstallCallbacks(again, plain);
  EXPECT_EQ(OpenArchiveReader(again, archive.c_str(), nullptr, 0, 0), static_cast<DWORD>(ERROR_INVALID_DATA));
  // The flag alone decides whether a password is asked for. With it cleared, the enciphered check
  // block is taken as plain and simply does not match.
  EXPECT_EQ(plain.passwordCalls, 0u);
}

TEST_F(ArchiveErrors, FollowingVolumesMustBeTheNextOfTheSameArchive) {
  std::wstring first = scratch_ / L"a.vez";
  std::vector<std::wstring> volumes = Write(first, kTagLzma, 15000);
  // The cases offer the second and third volumes, so a shorter set would make the indexes below
  // invalid.
  ASSERT_GE(volumes.size(), 4u);
  // Another package of the same shape, and one of another format.
  ScratchFolder other(L"archive_other");
  std::vector<std::wstring> foreign = Write(other / L"a.vez", kTagLzma, 15000, nullptr, 0x99);
  ScratchFolder zlib(L"archive_zlib");
  std::vector<std::wstring> otherFormat = Write(zlib / L"a.vez", kTagZlib, 15000);

  struct Case {
    const char* name;
    std::vector<std::wstring> answers;  // what the provider offers for volume 1, in turn
    DWORD error;
    // The error handed to the volume provider with each call. The first is 0, because the volume
    // before it ended normally, and each later one tells why the last offer was refused. With only
    // disk 3 on offer, the calls carry 0 and then ERROR_INVALID_INDEX; the second call gets no
    // answer, and that last refusal becomes the error of the read.
    std::vector<DWORD> errorsSeen;
  } cases[] = {
      {"right disk", {volumes[1]}, 0, {0}},
      {"disk 3 where 2 is wanted, then disk 2", {volumes[2], volumes[1]}, 0, {0, ERROR_INVALID_INDEX}},
      {"disk 3 only", {volumes[2]}, ERROR_INVALID_INDEX, {0, ERROR_INVALID_INDEX}},
      {"disk of another package", {foreign[1]}, ERROR_INVALID_TARGET_HANDLE, {0, ERROR_INVALID_TARGET_HANDLE}},
      {"disk of another format", {otherFormat[1]}, status::kUnsupportedCompression,
       {0, status::kUnsupportedCompression}},
      {"missing file", {scratch_ / L"nothing.vez"}, ERROR_FILE_NOT_FOUND, {0, ERROR_FILE_NOT_FOUND}},
      {"provider gives up at once", {}, ERROR_NO_MORE_FILES, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Callbacks callbacks;
    callbacks.volumeAnswers = c.answers;
    // One call per answer is allowed, so the provider gives up once its list is used up. Without
    // this limit a refused volume would lead to further questions.
    callbacks.maxVolumeCalls = static_cast<uint32_t>(c.answers.size());
    ArchiveReader reader;
    test::InstallCallbacks(reader, callbacks);
    ASSERT_EQ(OpenArchiveReader(reader, first.c_str(), nullptr, 0, 0), 0u);
    // Decode in small pieces until the second volume is open.
    DWORD error = 0;
    // A piece of 512 bytes is small against volumes of 15000, so the loop stops soon after the
    // second volume is opened and does not run on into a request for the third.
    uint8_t piece[512];
    while (!error && reader.header.volumeNumber < 2) error = ReadDecoded(reader, piece, sizeof(piece));
    EXPECT_EQ(error, c.error);
    if (!error) {
      // After a refused offer the path must name the volume that was accepted in the end, not the
      // first one offered.
      EXPECT_EQ(reader.archivePath, volumes[1]);
    }
    EXPECT_EQ(callbacks.volumeErrors, c.errorsSeen);
  }
  // Without a provider the end of the first volume ends the reading.
  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveReader(reader, first.c_str(), nullptr, 0, 0), 0u);
  EntryHeader h;
  DWORD error = 0;
  while (!error) {
    error = NextEntry(reader, h);
    if (!error) error = SkipEntryData(reader, h);
  }
  // The volume can end within a header or within data, so either call in the loop may be the one
  // that fails. The code must differ from ERROR_HANDLE_EOF, which stands for an archive read to
  // its proper end.
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

TEST_F(ArchiveErrors, EntriesAreFoundOnlyForwardAndDamagedEntriesAreReported) {
  std::wstring archive = scratch_ / L"a.vez";
  Write(archive, kTagLzma2);
  {
    ArchiveReader reader;
    ASSERT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, 0), 0u);
    EntryHeader h;
    ASSERT_EQ(SeekEntry(reader, kEntrySetupDatabase, h), 0u);
    // SeekEntry stops behind the header with the data still unread, so the data has to be skipped
    // before the next header can be looked for.
    ASSERT_EQ(SkipEntryData(reader, h), 0u);
    ASSERT_EQ(SeekEntry(reader, kEntryReadme, h), 0u);
    EXPECT_EQ(h.id, kEntryReadme);
    ASSERT_EQ(SkipEntryData(reader, h), 0u);
    // The database entry has already gone by. The search does not turn back but reads on to the
    // end, and asking once more gives the same answer instead of a different error.
    EXPECT_EQ(SeekEntry(reader, kEntrySetupDatabase, h), static_cast<DWORD>(ERROR_HANDLE_EOF));
    EXPECT_EQ(SeekEntry(reader, kEntrySetupDatabase, h), static_cast<DWORD>(ERROR_HANDLE_EOF));
    // Closed, then opened again from the start.
    EXPECT_EQ(CloseArchiveReader(reader), 0u);
    // A closed reader refuses calls, but the same object can be opened again and then starts from
    // the first entry.
    EXPECT_EQ(NextEntry(reader, h), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    ASSERT_EQ(OpenArchiveReader(reader, archive.c_str(), nullptr, 0, 0), 0u);
    ASSERT_EQ(SeekEntry(reader, 0x102, h), 0u);
  }

  // Streams written raw: a header with a wrong magic, and an entry whose data
  // the stream does not hold.
  for (uint32_t tag : {kTagZlib, kTagLzma, kTagLzma2}) {
    SCOPED_TRACE(tag);
    ArchiveWriterOptions options;
    options.formatTag = tag;
    std::wstring path = scratch_ / L"raw.vez";
    options.path = path.c_str();
    ArchiveWriterPtr writer;
    ASSERT_EQ(CreateArchiveWriter(options, writer), 0u);
    test::SampleEntry good = test::MakeEntry(1, 100, 1);
    ASSERT_EQ(AddArchiveData(*writer, good.header, good.data.data(), good.data.size()), 0u);
    uint8_t raw[kEntryHeaderSize] = {};
    EntryHeader wrong = good.header;
    wrong.magic = FourCC('v', 'z', 'f', '2');
    EncodeRecord(kEntryHeaderLayout, wrong, raw);
    ASSERT_EQ(WriteArchiveRaw(*writer, raw, sizeof(raw)), 0u);
    EntryHeader longer = good.header;
    longer.magic = kEntryMagic;
    // This is 16 below 2^64, so adding 16 or more to it wraps round to a small number. Skipping
    // must not be misled by such a sum: only 50 bytes follow, and the skip has to end with
    // ERROR_READ_FAULT.
    longer.dataSize = 0xFFFFFFFFFFFFFFF0ull;
    EncodeRecord(kEntryHeaderLayout, longer, raw);
    ASSERT_EQ(WriteArchiveRaw(*writer, raw, sizeof(raw)), 0u);
    ASSERT_EQ(WriteArchiveRaw(*writer, good.data.data(), 50), 0u);
    ASSERT_EQ(FinishArchiveWriter(*writer), 0u);

    ArchiveReader reader;
    ASSERT_EQ(OpenArchiveReader(reader, path.c_str(), nullptr, 0, 0), 0u);
    EntryHeader h;
    ASSERT_EQ(NextEntry(reader, h), 0u);
    ASSERT_EQ(SkipEntryData(reader, h), 0u);
    EXPECT_EQ(NextEntry(reader, h), static_cast<DWORD>(ERROR_INVALID_DATA));
    // The refused header was consumed whole and has no data behind it, so the next call starts
    // exactly at the header that follows.
    ASSERT_EQ(NextEntry(reader, h), 0u);
    EXPECT_EQ(h.dataSize, longer.dataSize);
    EXPECT_EQ(SkipEntryData(reader, h), static_cast<DWORD>(ERROR_READ_FAULT));
  }
}

TEST_F(ArchiveErrors, RestoreStubChecksTheCopyBeforeChangingIt) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring exe = scratch_ / L"Setup.exe";
  ArchiveWriterOptions options;
  options.path = exe.c_str();
  options.stubPath = self;
  ASSERT_EQ(test::WriteArchive(options, test::SampleEntries(1000)), 0u);
  std::vector<uint8_t> whole = test::ReadWholeFile(exe);
  ArchiveLocator locator;
  ASSERT_TRUE(AcceptLocator(whole.data(), whole.size(), locator));
  // Everything before the archive offset is the stub as the writer changed it, locator included.
  // This is the state in which RestoreStub expects its copy.
  std::vector<uint8_t> stub(whole.begin(), whole.begin() + locator.archiveOffset);
  PeSavedFields fields;
  ASSERT_EQ(FindPeSavedFields(stub.data(), stub.size(), fields), 0u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DWORD error;
  } cases[] = {
      {"longer than the archive offset", whole, ERROR_BAD_FORMAT},
      {"locator checksum", stub, ERROR_CRC},
      {"locator magic", stub, ERROR_BAD_FORMAT},
      {"no MZ", stub, ERROR_BAD_FORMAT},
      {"optional header magic", stub, ERROR_BAD_FORMAT},
      {"the original program (no locator)", test::ReadWholeFile(self), ERROR_BAD_FORMAT},
      {"right", stub, 0},
  };
  // Byte 44 lies outside the magic, so the locator is still recognised and only its checksum
  // fails, which gives ERROR_CRC. A damaged magic means that there is no locator at all, which
  // gives ERROR_BAD_FORMAT.
  cases[1].bytes[44] ^= 1;
  cases[2].bytes[37] = 'X';
  cases[3].bytes[1] = 'Y';
  // The checksum field lies 64 bytes into the PE optional header, so this is the first byte of
  // that header and of its magic. The magic is 0x10B or 0x20B, and with 0x07 as its low byte it is
  // neither.
  cases[4].bytes[fields.checkSum - 64] = 0x07;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring copy = scratch_ / L"SetupExe.$$$";
    test::WriteWholeFile(copy, c.bytes);
    EXPECT_EQ(RestoreStub(copy.c_str()), c.error);
    if (c.error) {
      // All checks must come before the first write, or a refused copy would be left half
      // restored.
      EXPECT_TRUE(test::ReadWholeFile(copy) == c.bytes) << "a refused copy is left as it was";
    }
  }
  // The file still holds the result of the last table row, so the row that succeeds has to stay
  // last.
  EXPECT_TRUE(test::ReadWholeFile(scratch_ / L"SetupExe.$$$") == test::ReadWholeFile(self));
}

TEST_F(ArchiveErrors, WriterRefusesWhatItCannotWrite) {
  std::wstring path = scratch_ / L"w.vez";
  ArchiveWriterOptions options;
  options.path = path.c_str();
  ArchiveWriterPtr writer;
  struct {
    const char* name;
    ArchiveWriterOptions options;
    DWORD error;
  } cases[] = {
      {"no path", ArchiveWriterOptions{}, ERROR_INVALID_PARAMETER},
      {"format vez5", options, status::kUnsupportedCompression},
      {"level 10", options, ERROR_INVALID_PARAMETER},
      {"volume limit not above the preamble", options, ERROR_INVALID_PARAMETER},
      {"password too long", options, ERROR_INVALID_PARAMETER},
      {"stub that is no executable", options, ERROR_BAD_FORMAT},
  };
  cases[1].options.formatTag = FourCC('v', 'e', 'z', '5');
  cases[2].options.level = 10;
  // A volume needs room for at least one byte behind the preamble, so a limit equal to the
  // preamble could never hold any data.
  cases[3].options.volumeSizeLimit = kVolumePreamble;
  static const uint8_t longPassword[256] = {1};
  cases[4].options.password = longPassword;
  cases[4].options.passwordLength = sizeof(longPassword);
  std::wstring notExe = scratch_ / L"stub.exe";
  // The file is longer than 16384 bytes, the lowest archive offset that is accepted, so it is not
  // refused for its size. It starts with MM instead of MZ.
  test::WriteWholeFile(notExe, std::vector<uint8_t>(20000, 'M'));
  cases[5].options.stubPath = notExe.c_str();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateArchiveWriter(c.options, writer), c.error);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing is left behind";
  }

  ASSERT_EQ(CreateArchiveWriter(options, writer), 0u);
  test::SampleEntry e = test::MakeEntry(5, 10, 1);
  // Nine bytes for an entry of ten are refused before the entry begins, so the same entry can
  // still be started below.
  EXPECT_EQ(AddArchiveData(*writer, e.header, e.data.data(), 9), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_EQ(BeginArchiveEntry(*writer, e.header), 0u);
  // One byte more than the header declares is refused, and the entry stays open. Four bytes are
  // then accepted, but six are still missing, so neither ending the entry nor finishing the
  // archive may succeed.
  EXPECT_EQ(WriteArchiveEntry(*writer, e.data.data(), 11), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_EQ(WriteArchiveEntry(*writer, e.data.data(), 4), 0u);
  EXPECT_EQ(EndArchiveEntry(*writer), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(FinishArchiveWriter(*writer), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Destroying a writer that was not finished removes its file, so a caller that returns early on
  // an error needs no cleanup of its own.
  writer.reset();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "an unfinished archive is removed";
}

}  // namespace
}  // namespace vel
