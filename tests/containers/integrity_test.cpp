// The volume digest, its verification with progress and cancellation, and
// when the reader verifies a volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/ripemd128_reduced.h"
#include "containers/volume_verify.h"
#include "runtime/runtime_context.h"
#include "tests/containers/archive_test_support.h"
#include "tests/runtime/scratch_folder.h"

namespace vel {
namespace {

using test::Callbacks;

// Tests the 16-byte volume digest at three levels: the digest functions alone, VerifyVolume over
// volumes built in memory, and ArchiveReader over volume files on disk. DigestOf runs init, add
// and finish and returns hex text, which the later tests use as the expected value. In memory,
// Verify passes Record as the callback, and VerifyLog keeps the events and decides where to
// cancel. On disk, the fixture writes a fresh archive for each test, so a test can damage a volume
// freely.
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// Cuts the message into pieces, the last one possibly shorter: 65 bytes in pieces of 64 make adds
// of 64 and 1. An empty message makes no add call. For any other message pieceSize must not be 0,
// or the loop never advances.
std::string DigestOf(const std::vector<uint8_t>& message, size_t pieceSize) {
  VolumeDigest d;
  VolumeDigestInit(d);
  for (size_t at = 0; at < message.size(); at += pieceSize)
    VolumeDigestAdd(d, message.data() + at, std::min(pieceSize, message.size() - at));
  uint8_t out[kVolumeDigestSize];
  VolumeDigestFinish(d, out);
  return Hex(out, sizeof(out));
}

TEST(VolumeDigest, GivesTheKnownValuesWhateverThePiecesTheMessageComesIn) {
  EXPECT_EQ(DigestOf({}, 1), "a1b759b21e7ea462e81c223a5bad6650");
  EXPECT_EQ(DigestOf({'a', 'b', 'c'}, 1), "efb22be11336a0fde38f397d543f6e71");
  EXPECT_EQ(DigestOf({'a', 'b', 'c'}, 3), "efb22be11336a0fde38f397d543f6e71");
  // Lengths around the padding boundary (55, 56, 63, 64, 65 bytes) and long ones.
  for (size_t n : {55u, 56u, 63u, 64u, 65u, 1000u, 70000u}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> message = test::SampleBytes(n, static_cast<uint32_t>(n));
    std::string whole = DigestOf(message, n);
    for (size_t piece : {1u, 7u, 64u, 100u}) EXPECT_EQ(DigestOf(message, piece), whole);
    message[n / 2] ^= 1;
    EXPECT_NE(DigestOf(message, n), whole);
  }
}

// A volume in memory: header, check block and data as the writer lays them out.
std::vector<uint8_t> VolumeBytes(size_t dataSize) {
  // The recorded size covers the 64-byte header too, so VolumeBytes(10000) records 10064. The
  // header is encoded last, over the sample bytes at the front.
  std::vector<uint8_t> bytes = test::SampleBytes(kVolumeHeaderSize + dataSize, 9);
  VolumeHeader h{};
  h.tag = kTagLzma2;
  h.writerVersion = kArchiveWriterVersion;
  h.volumeSize = bytes.size();
  EncodeRecord(kVolumeHeaderLayout, h, bytes.data());
  return bytes;
}

struct VerifyLog {
  std::vector<std::pair<uint32_t, uint64_t>> events;
  // The event number at which Record returns false; the default 0 matches neither the start nor
  // the progress event, so nothing is cancelled.
  uint32_t cancelAt = 0;
};

bool Record(uint32_t event, uint64_t count, void* context) {
  auto* log = static_cast<VerifyLog*>(context);
  log->events.push_back({event, count});
  return event != log->cancelAt;
}

DWORD Verify(const std::vector<uint8_t>& bytes, VerifyLog& log, std::string& digest, size_t bufferSize = 4096) {
  StreamPtr s;
  EXPECT_EQ(OpenMemoryReadStream(bytes.data(), bytes.size(), s, bufferSize), 0u);
  uint8_t out[kVolumeDigestSize] = {};
  DWORD error = VerifyVolume(*s, Record, &log, out);
  digest = Hex(out, sizeof(out));
  return error;
}

TEST(VerifyVolume, DigestsFromByte16ToTheRecordedSizeWithProgressEvents) {
  std::vector<uint8_t> bytes = VolumeBytes(10000);
  bytes.resize(bytes.size() + 500, 0xEE);  // beyond the recorded size: not digested
  VerifyLog log;
  std::string digest;
  ASSERT_EQ(Verify(bytes, log, digest), 0u);
  EXPECT_EQ(digest, DigestOf(std::vector<uint8_t>(bytes.begin() + 16, bytes.end() - 500), 99));
  ASSERT_GE(log.events.size(), 3u);
  // The start event carries the whole recorded size, 10000 + 64; the end event carries the bytes
  // digested, 10064 - 16 = 10048. The 500 bytes appended past the recorded size appear in neither.
  EXPECT_EQ(log.events.front(), (std::pair<uint32_t, uint64_t>{kVerifyStart, 10064}));
  EXPECT_EQ(log.events.back(), (std::pair<uint32_t, uint64_t>{kVerifyEnd, 10048}));
  uint64_t progress = 0;
  // Progress counts only the data after the header, so the sum is 10000, and the 48 header bytes
  // from 16 to 63 show up in the end event alone.
  for (size_t i = 1; i + 1 < log.events.size(); ++i) {
    EXPECT_EQ(log.events[i].first, kVerifyProgress);
    progress += log.events[i].second;
  }
  EXPECT_EQ(progress, 10000u);

  // A header-only volume: no progress event.
  VerifyLog headerOnly;
  ASSERT_EQ(Verify(VolumeBytes(0), headerOnly, digest), 0u);
  EXPECT_EQ(headerOnly.events, (std::vector<std::pair<uint32_t, uint64_t>>{{kVerifyStart, 64}, {kVerifyEnd, 48}}));
}

TEST(VerifyVolume, EveryByteFrom16OnChangesTheDigestAndTheFirst16DoNot) {
  std::vector<uint8_t> bytes = VolumeBytes(300);
  VerifyLog log;
  std::string original;
  ASSERT_EQ(Verify(bytes, log, original), 0u);
  // Flips the lowest bit of one byte at a time across all 364 bytes. Bytes 0 to 15 hold the stored
  // digest and are left out of the calculation; a flip in the format tag, bytes 16 to 19, makes
  // the header invalid instead.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i >= 32 && i < 40) continue;  // the size field changes what is digested (tested above)
    std::vector<uint8_t> changed = bytes;
    changed[i] ^= 0x01;
    std::string digest;
    VerifyLog l;
    DWORD error = Verify(changed, l, digest);
    if (i == 16 || i == 17 || i == 18 || i == 19) {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_DATA)) << i;  // no longer a format tag
    } else if (i < 16) {
      EXPECT_EQ(digest, original) << i;
    } else {
      EXPECT_NE(digest, original) << i;
    }
  }
}

TEST(VerifyVolume, CancellationAndBadHeaders) {
  std::string digest;
  VerifyLog atStart;
  atStart.cancelAt = kVerifyStart;
  EXPECT_EQ(Verify(VolumeBytes(5000), atStart, digest), static_cast<DWORD>(ERROR_CANCELLED));
  // Refusing the start event still yields an end event, with 0 bytes digested, so a caller can
  // pair the two.
  EXPECT_EQ(atStart.events, (std::vector<std::pair<uint32_t, uint64_t>>{{kVerifyStart, 5064}, {kVerifyEnd, 0}}));

  VerifyLog atProgress;
  atProgress.cancelAt = kVerifyProgress;
  EXPECT_EQ(Verify(VolumeBytes(5000), atProgress, digest, 1024), static_cast<DWORD>(ERROR_CANCELLED));
  ASSERT_EQ(atProgress.events.size(), 3u);
  EXPECT_EQ(atProgress.events[2].first, kVerifyEnd);
  // The end count includes the 48 header bytes: if the one progress event reported 1000 bytes, the
  // end must report 1048.
  EXPECT_EQ(atProgress.events[2].second, 48 + atProgress.events[1].second);

  std::vector<uint8_t> small = VolumeBytes(10);
  // Sets the 8-byte little-endian size field at offset 32 to 63, one less than the header itself.
  // Such a header is refused before the start event, so the log stays empty.
  std::memset(small.data() + 32, 0, 8);
  small[32] = 63;
  VerifyLog none;
  EXPECT_EQ(Verify(small, none, digest), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(none.events.empty());

  // A volume shorter than its recorded size: the read error, after event 3.
  std::vector<uint8_t> truncated = VolumeBytes(5000);
  truncated.resize(3000);
  VerifyLog cut;
  EXPECT_EQ(Verify(truncated, cut, digest), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(cut.events.back().first, kVerifyEnd);
}

class ReaderVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    ArchiveWriterOptions options;
    options.formatTag = kTagZlib;
    first_ = scratch_ / L"a.vez";
    options.path = first_.c_str();
    options.volumeSizeLimit = 20000;
    ASSERT_EQ(test::WriteArchive(options, test::SampleEntries(50000), &volumes_), 0u);
    // DamageStoredDigest(1) indexes the second volume, so the size limit has to split the archive
    // at least once.
    ASSERT_GE(volumes_.size(), 2u);
  }
  void TearDown() override {
    // DeleteFileW refuses a read-only file, and one test leaves the volumes read-only, so the
    // attribute is cleared before scratch_ is destroyed.
    for (const std::wstring& v : volumes_) SetFileAttributesW(v.c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  // Opens the archive and reads it to its end; returns the first error.
  DWORD ReadAll(uint32_t flags, Callbacks& c) {
    c.folder = scratch_.path();
    ArchiveReader reader;
    test::InstallCallbacks(reader, c);
    DWORD error = OpenArchiveReader(reader, first_.c_str(), nullptr, 0, flags);
    EntryHeader h;
    while (!error) {
      error = NextEntry(reader, h);
      if (!error) error = SkipEntryData(reader, h);
    }
    return error == ERROR_HANDLE_EOF ? 0 : error;
  }

  void DamageStoredDigest(size_t volume) {
    std::vector<uint8_t> bytes = test::ReadWholeFile(volumes_[volume]);
    // Byte 3 lies in the stored digest, which the calculation skips, so the computed digest stays
    // the same and only the comparison fails.
    bytes[3] ^= 0xFF;
    test::WriteWholeFile(volumes_[volume], bytes);
  }

  ScratchFolder scratch_{L"verify"};
  std::wstring first_;
  std::vector<std::wstring> volumes_;
};

TEST_F(ReaderVerification, WriterFillsTheDigestOfEveryVolume) {
  for (const std::wstring& v : volumes_) {
    std::vector<uint8_t> bytes = test::ReadWholeFile(v);
    std::string stored = Hex(bytes.data(), 16);
    EXPECT_EQ(DigestOf(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()), 4096), stored);
  }
  Callbacks c;
  EXPECT_EQ(ReadAll(kVerifyEveryVolume, c), 0u);
  // Per volume: start with its size, progress summing to size - 64, end.
  size_t starts = 0;
  uint64_t progress = 0, sizes = 0;
  for (auto [event, count] : c.verifyEvents) {
    if (event == kVerifyStart) {
      ++starts;
      sizes += count;
    }
    if (event == kVerifyProgress) progress += count;
  }
  EXPECT_EQ(starts, volumes_.size());
  // Two volumes of 20000 and 8000 bytes, for example, would give 28000 - 128 = 27872 bytes of
  // progress.
  EXPECT_EQ(progress, sizes - 64 * volumes_.size());
}

TEST_F(ReaderVerification, FlagsDecideWhichVolumesAreVerified) {
  DamageStoredDigest(1);
  struct Case {
    const char* name;
    uint32_t flags;
    bool readOnly;
    DWORD error;
  } cases[] = {
      {"never", 0, false, 0},
      {"every volume", kVerifyEveryVolume, false, ERROR_CRC},
      {"every volume, read-only too", kVerifyEveryVolume, true, ERROR_CRC},
      {"writable volumes", kVerifyWritableVolumes, false, ERROR_CRC},
      {"writable volumes, files read-only", kVerifyWritableVolumes, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share the same files, so the attribute is set both ways; otherwise a case would
    // inherit the read-only state of the one before.
    for (const std::wstring& v : volumes_)
      SetFileAttributesW(v.c_str(), k.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
    Callbacks c;
    EXPECT_EQ(ReadAll(k.flags, c), k.error);
    if (k.error == ERROR_CRC) {
      // The volume provider heard of the bad digest and gave up.
      ASSERT_EQ(c.volumeErrors.size(), 2u);
      EXPECT_EQ(c.volumeErrors[1], static_cast<DWORD>(ERROR_CRC));
    }
    // With no verification due, the damaged digest goes unnoticed: no events arrive and the read
    // ends with 0.
    if (k.flags == 0 || (k.readOnly && k.flags == kVerifyWritableVolumes)) {
      EXPECT_TRUE(c.verifyEvents.empty());
    }
  }
}

TEST_F(ReaderVerification, CancellingTheVerificationLeavesTheVolumeClosed) {
  for (uint32_t at : {uint32_t{kVerifyStart}, uint32_t{kVerifyProgress}}) {
    Callbacks c;
    c.cancelVerifyAt = at;
    c.maxVolumeCalls = 0;
    ArchiveReader reader;
    test::InstallCallbacks(reader, c);
    EXPECT_EQ(OpenArchiveReader(reader, first_.c_str(), nullptr, 0, kVerifyEveryVolume),
              static_cast<DWORD>(ERROR_CANCELLED));
    // The first volume is checked while the archive is being opened, so the cancellation comes
    // back from OpenArchiveReader itself and no volume stays attached to the reader.
    EXPECT_FALSE(reader.volume);
    EXPECT_EQ(c.verifyEvents.back().first, kVerifyEnd);
  }
}

}  // namespace
}  // namespace vel
