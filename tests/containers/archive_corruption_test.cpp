// Damaged archives never crash the reader and never end in anything but one
// of its error codes: thousands of seeded single-byte changes, truncations
// and out-of-range length fields over archives of every format, with and
// without password and over several volumes.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/runtime_context.h"
#include "tests/containers/archive_test_support.h"
#include "tests/runtime/scratch_folder.h"

namespace vel {
namespace {

using Volumes = std::vector<std::vector<uint8_t>>;

// An undamaged archive and the settings it was written with. A null password means none. The
// volumes hold the complete files in order; tests damage a copy, never these bytes, because later
// cases start from them again.
struct Base {
  const char* name;
  uint32_t tag;
  const char* password;
  uint64_t volumeLimit;
  Volumes volumes;
};

// Every code the reader may end with on damaged input (0: the damage went
// unnoticed, which only unverified archives may allow). 2 comes from the test's
// volume provider looking for a volume beyond the last one.
const std::set<DWORD> kReaderCodes = {0,
                                      ERROR_FILE_NOT_FOUND,
                                      ERROR_BAD_FORMAT,
                                      ERROR_INVALID_DATA,
                                      ERROR_NOT_ENOUGH_MEMORY,
                                      ERROR_NO_MORE_FILES,
                                      ERROR_CRC,
                                      ERROR_WRITE_FAULT,
                                      ERROR_READ_FAULT,
                                      ERROR_GEN_FAILURE,
                                      ERROR_HANDLE_EOF,
                                      ERROR_INVALID_PASSWORD,
                                      ERROR_INVALID_PARAMETER,
                                      ERROR_INVALID_TARGET_HANDLE,
                                      ERROR_CALL_NOT_IMPLEMENTED,
                                      status::kUnsupportedCompression,
                                      ERROR_FILE_INVALID,  // an empty file cannot be mapped
                                      ERROR_CANCELLED,
                                      ERROR_INVALID_INDEX,
                                      ERROR_FILE_ENCRYPTED};

class ArchiveCorruption : public ::testing::Test {
 protected:
  // Runs once for the whole suite: every archive is written to disk, read back into memory and
  // then kept in bases_, so the thousands of cases that follow only copy bytes and never compress
  // again.
  static void SetUpTestSuite() {
    ASSERT_EQ(RuntimeInit(), 0);
    ScratchFolder build(L"corruption_base");
    // Four entries, so that Run's turns of three come round: the first is extracted, the empty one
    // skipped, the third streamed and the fourth extracted again.
    std::vector<test::SampleEntry> entries = {test::MakeEntry(kEntrySetupDatabase, 3000, 1),
                                              test::MakeEntry(kEntryReadme, 0, 2), test::MakeEntry(0x10, 6000, 3),
                                              test::MakeEntry(0x11, 700, 4)};
    bases_ = {
        {"zlib", kTagZlib, nullptr, 0, {}},
        {"lzma", kTagLzma, nullptr, 0, {}},
        {"lzma2", kTagLzma2, nullptr, 0, {}},
        {"zlib password", kTagZlib, "pw", 0, {}},
        {"lzma password", kTagLzma, "pw", 0, {}},
        {"lzma2 password", kTagLzma2, "pw", 0, {}},
        {"zlib volumes", kTagZlib, nullptr, 1500, {}},
        {"lzma volumes", kTagLzma, "pw", 1500, {}},
        {"lzma2 volumes", kTagLzma2, nullptr, 1500, {}},
    };
    for (Base& b : bases_) {
      ArchiveWriterOptions options;
      options.formatTag = b.tag;
      // The options keep only a pointer to this string, so it has to live until WriteArchive has
      // returned.
      std::wstring first = build / L"a.vez";
      options.path = first.c_str();
      options.volumeSizeLimit = b.volumeLimit;
      if (b.password) {
        options.password = reinterpret_cast<const uint8_t*>(b.password);
        options.passwordLength = strlen(b.password);
      }
      std::vector<std::wstring> paths;
      ASSERT_EQ(test::WriteArchive(options, entries, &paths), 0u);
      // The next format writes to the same a.vez, so the bytes are taken into memory before the
      // loop goes on.
      for (const std::wstring& p : paths) b.volumes.push_back(test::ReadWholeFile(p));
    }
  }

  // Writes the volumes, reads the whole archive (extracting, skipping and
  // streaming entries in turn) and returns the code it ends with.
  DWORD Run(const Base& base, const Volumes& volumes, uint32_t verifyFlags) {
    // The first volume has the name that is opened; the others are numbered from 1, so index 1
    // becomes Disk0002.vez, in the folder given to the callbacks below.
    for (size_t i = 0; i < volumes.size(); ++i) {
      wchar_t name[32];
      swprintf(name, 32, L"Disk%04u.vez", static_cast<unsigned>(i + 1));
      test::WriteWholeFile(i == 0 ? first_ : scratch_ / name, volumes[i]);
    }
    test::Callbacks c;
    if (base.password) c.passwords = {base.password};
    c.folder = scratch_.path();
    ArchiveReader reader;
    test::InstallCallbacks(reader, c);
    DWORD error = OpenArchiveReader(reader, first_.c_str(), nullptr, 0, verifyFlags);
    for (int k = 0; !error; ++k) {
      EntryHeader h;
      error = NextEntry(reader, h);
      // Only here does ERROR_HANDLE_EOF mean that the archive was read to its end, which Run
      // reports as 0. The same code from extracting or skipping an entry leaves the loop and is
      // returned as it is.
      if (error == ERROR_HANDLE_EOF) return 0;
      if (error) break;
      if (k % 3 == 0) {
        error = ExtractEntry(reader, h, target_.c_str());
      } else if (k % 3 == 1) {
        error = SkipEntryData(reader, h);
      } else {
        StreamPtr s;
        error = OpenEntryStream(reader, h, s);
        uint8_t piece[3000];
        size_t got = 0;
        while (!error) error = StreamRead(*s, piece, sizeof(piece), false, &got);
        // For a stream the end of its data is the normal way out of the read loop, so it is
        // cleared before the result of closing is added. The close runs after a failed read too.
        if (error == ERROR_HANDLE_EOF) error = 0;
        error = FirstError(error, CloseStream(s));
      }
    }
    return error;
  }

  // Checks one damaged archive. The code must be in kReaderCodes in any case; 0 is in that set, so
  // mustNotice is what demands an error where the damage may not pass as success.
  void Check(const char* what, const Base& base, const Volumes& volumes, uint32_t flags, bool mustNotice) {
    DWORD error = Run(base, volumes, flags);
    EXPECT_TRUE(kReaderCodes.count(error)) << what << " on " << base.name << ": " << error;
    if (mustNotice) {
      EXPECT_NE(error, 0u) << what << " on " << base.name << " went unnoticed";
    }
  }

  // Static because SetUpTestSuite fills it before any fixture object exists. The members below are
  // made anew for each test, and scratch_ has to be declared before the two paths that are built
  // from it.
  static std::vector<Base> bases_;
  ScratchFolder scratch_{L"corruption"};
  std::wstring first_ = scratch_ / L"a.vez";
  std::wstring target_ = scratch_ / L"out.bin";
};

std::vector<Base> ArchiveCorruption::bases_;

TEST_F(ArchiveCorruption, UnchangedArchivesReadToTheirEnd) {
  // The baseline for the tests below: if an unchanged archive already failed, every demand that
  // damage be noticed would hold for the wrong reason.
  for (const Base& b : bases_) EXPECT_EQ(Run(b, b.volumes, kVerifyEveryVolume), 0u) << b.name;
}

TEST_F(ArchiveCorruption, SingleByteChanges) {
  // The fixed seed makes each run draw the same changes, so a failure can be repeated. A draw
  // added or removed in the loop changes all cases after it.
  std::mt19937 random(20240501);
  for (int i = 0; i < 2700; ++i) {
    const Base& base = bases_[i % bases_.size()];
    Volumes v = base.volumes;
    std::vector<uint8_t>& victim = v[random() % v.size()];
    size_t at = random() % victim.size();
    // The XOR value lies between 1 and 255 and is never 0, so the byte always differs from the
    // original and a verified read has something to notice.
    victim[at] = static_cast<uint8_t>(victim[at] ^ (1 + random() % 255));
    // Verified, every change is noticed: the digest covers all but its own bytes.
    bool verified = i % 3 == 0;
    Check("byte change", base, v, verified ? uint32_t{kVerifyEveryVolume} : 0u, verified);
  }
}

TEST_F(ArchiveCorruption, Truncations) {
  std::mt19937 random(777);
  for (int i = 0; i < 900; ++i) {
    const Base& base = bases_[i % bases_.size()];
    Volumes v = base.volumes;
    std::vector<uint8_t>& victim = v[random() % v.size()];
    // Every tenth case keeps 0 to 79 bytes, which includes an empty file; the others keep a random
    // length below the old one, so at least one byte is lost.
    victim.resize(i % 10 == 0 ? random() % 80 : random() % victim.size());
    bool verified = i % 2 == 0;
    Check("truncation", base, v, verified ? uint32_t{kVerifyEveryVolume} : 0u, verified);
  }
}

TEST_F(ArchiveCorruption, LengthFieldsOutOfRange) {
  const uint64_t sizes[] = {0, 1, 63, 64, 71, 72, 73, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000ull,
                            0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
  for (const Base& base : bases_) {
    for (size_t volume = 0; volume < base.volumes.size(); ++volume) {
      for (uint64_t size : sizes) {
        for (uint64_t delta : {uint64_t{0}, uint64_t{1}}) {
          Volumes v = base.volumes;
          // With delta 1 the value lies next to the true size: size 63 gives one less, 64 the true
          // size itself and 71 one more. As the field may thus stay unchanged, the verified check
          // below demands an error only when the value differs.
          uint64_t value = delta ? base.volumes[volume].size() + (size % 3) - 1 : size;
          std::memcpy(v[volume].data() + kVolumeSizeField.offset, &value, 8);
          Check("volume size", base, v, 0, false);
          Check("volume size, verified", base, v, kVerifyEveryVolume, value != base.volumes[volume].size());
        }
      }
      for (uint32_t number : {1u, 2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Volumes v = base.volumes;
        std::memcpy(v[volume].data() + 28, &number, 4);
        // The field counts from 0, unlike the file names: writing 1 into the volume at index 1
        // changes nothing and may pass. Any other number must be noticed even without
        // verification.
        Check("volume number", base, v, 0, number != volume);
      }
    }
    // The format's leading bytes (LZMA properties with their dictionary size).
    if (base.password == nullptr) {
      for (uint32_t dictionary : {0u, 1u, 4096u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        for (uint32_t property : {0u, 1u, 40u, 41u, 255u}) {
          Volumes v = base.volumes;
          // LZMA keeps its usual properties byte and varies the four bytes of dictionary size
          // after it, LZMA2 varies its single byte, and zlib gets the same value in its first two
          // bytes.
          v[0][kVolumePreamble] = static_cast<uint8_t>(base.tag == kTagLzma ? 0x5D : property);
          if (base.tag == kTagLzma) std::memcpy(v[0].data() + kVolumePreamble + 1, &dictionary, 4);
          if (base.tag == kTagZlib) v[0][kVolumePreamble + 1] = static_cast<uint8_t>(property);
          Check("leading bytes", base, v, 0, false);
        }
      }
    }
  }
}

// Streams whose entry headers claim sizes the stream does not hold.
TEST_F(ArchiveCorruption, EntrySizesOutOfRange) {
  const uint64_t claims[] = {0, 1, 99, 100, 101, 4096, 0x7FFFFFFF, 0xFFFFFFFF, 0x100000000ull, 0x7FFFFFFFFFFFFFFFull,
                             0xFFFFFFFFFFFFFFFFull};
  for (uint32_t tag : {kTagZlib, kTagLzma, kTagLzma2}) {
    for (uint64_t claim : claims) {
      ArchiveWriterOptions options;
      options.formatTag = tag;
      ScratchFolder build(L"corruption_raw");
      std::wstring path = build / L"a.vez";
      options.path = path.c_str();
      ArchiveWriterPtr writer;
      ASSERT_EQ(CreateArchiveWriter(options, writer), 0u);
      test::SampleEntry e = test::MakeEntry(1, 100, 7);
      EntryHeader h = e.header;
      h.magic = kEntryMagic;
      // The header claims this size while exactly 100 bytes follow it. The raw writes below put
      // both into the stream as they are, so the two can disagree.
      h.dataSize = claim;
      uint8_t raw[kEntryHeaderSize];
      EncodeRecord(kEntryHeaderLayout, h, raw);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(WriteArchiveRaw(*writer, raw, sizeof(raw)), 0u);
        ASSERT_EQ(WriteArchiveRaw(*writer, e.data.data(), e.data.size()), 0u);
      }
      ASSERT_EQ(FinishArchiveWriter(*writer), 0u);
      Base base{"raw entries", tag, nullptr, 0, {test::ReadWholeFile(path)}};
      // The volume itself is intact, so verification passes and an error can come only from the
      // entries. A claim of 99 or 101 makes the reader look for the next header one byte early or
      // late, where any of the listed codes will do.
      DWORD error = Run(base, base.volumes, kVerifyEveryVolume);
      EXPECT_TRUE(kReaderCodes.count(error)) << claim << ": " << error;
      if (claim == 100) {
        EXPECT_EQ(error, 0u);
      }
      // Behind the first header the stream holds 300 data bytes and two more headers. The claims
      // above 300 start at 4096 and are expected to run past its end while the first entry is
      // extracted.
      if (claim > 300) {
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_READ_FAULT)) << claim;
      }
    }
  }
}

}  // namespace
}  // namespace vel
