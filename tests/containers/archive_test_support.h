/*
 * Produces archive entries whose content and header values follow from a seed, writes them with
 * the library's writer, and answers the reader's callbacks from one plain struct. A test fills a
 * Callbacks, ties it to an open reader with InstallCallbacks and then reads; each callback finds
 * the struct again through reader.callbackContext, so the struct must outlive the reader's use of
 * it. The same struct also records what the reader asked for, which the test checks afterwards.
 * Errors travel as Win32 codes with 0 for success, and the two whole-file helpers let a test load
 * an archive's bytes, alter them and put them back.
 */
#pragma once
// Shared pieces of the archive tests: sample entries, building an archive
// with the writer, reading it back, and test forms of the setup core's
// password and next-volume callbacks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "containers/archive_entry.h"
#include "containers/archive_reader.h"
#include "containers/archive_writer.h"
#include "runtime/byte_stream.h"
#include "runtime/error.h"

namespace vel::test {

struct SampleEntry {
  EntryHeader header;
  std::vector<uint8_t> data;
};

// Text-like bytes that compress, mixed with runs of noise that do not.
inline std::vector<uint8_t> SampleBytes(size_t n, uint32_t seed) {
  // The standard fixes the output sequence of mt19937, and plain modulo is used in place of the
  // library's distributions, so the same n and seed give the same bytes with every toolchain.
  std::mt19937 random(seed);
  std::vector<uint8_t> v(n);
  static const char words[] = "archive volume entry header digest cipher stream decoder ";
  for (size_t i = 0; i < n;) {
    if (random() % 4 == 0) {
      // A run has 1 to 300 bytes and is cut to the space left, which is why the inner loop needs
      // no check on i.
      size_t run = std::min<size_t>(n - i, 1 + random() % 300);
      for (size_t k = 0; k < run; ++k) v[i++] = static_cast<uint8_t>(random());
    } else {
      // sizeof counts the closing NUL: 58 for 57 characters. start is therefore 0 to 49, and the
      // copied tail has at least the 8 characters of "decoder " unless the buffer fills first.
      size_t start = random() % (sizeof(words) - 8);
      for (size_t k = start; k < sizeof(words) - 1 && i < n; ++k) v[i++] = static_cast<uint8_t>(words[k]);
    }
  }
  return v;
}

inline SampleEntry MakeEntry(uint64_t id, size_t size, uint32_t seed) {
  SampleEntry e;
  // Clears padding along with the fields, so a header has no undefined bytes and whatever is not
  // assigned below is 0.
  std::memset(&e.header, 0, sizeof(e.header));
  e.header.id = id;
  e.header.builderValue = seed;
  e.header.dataSize = size;
  e.header.creationTime = 0x01D9000000000000ull + seed * 1000003ull;
  e.header.lastWriteTime = 0x01DA000000000000ull + seed * 7777777ull;
  // The | binds tighter than the conditional: odd seeds get the archive attribute alone, even
  // seeds get read-only and hidden together.
  e.header.attributes = (seed % 2) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  // Seeds divisible by 3 carry no versions, so seeds 3 and 6 in SampleEntries cover the zero case.
  e.header.productVersion = (seed % 3) ? 0x0001000200030000ull + seed : 0;
  e.header.fileVersion = (seed % 3) ? 0x0001000200030004ull + seed : 0;
  e.data = SampleBytes(size, seed);
  return e;
}

// The setup's own entries in their order, then product files of several sizes
// (one empty, one crossing many 64 KiB chunks).
inline std::vector<SampleEntry> SampleEntries(size_t bigSize = 300000) {
  // With the default size, entry 0x100 fills four 64 KiB chunks and leaves 37856 bytes in a fifth;
  // the 70000 bytes of entry 0x102 cross one chunk boundary.
  return {MakeEntry(kEntrySetupDatabase, 5000, 1), MakeEntry(kEntrySetupIcon, 766, 2),
          MakeEntry(kEntryReadme, 0, 3),           MakeEntry(0x100, bigSize, 4),
          MakeEntry(0x101, 1, 5),                  MakeEntry(0x102, 70000, 6)};
}

// Stops at the first error and returns it; in that case FinishArchiveWriter is not called.
inline DWORD WriteArchive(ArchiveWriterOptions options, const std::vector<SampleEntry>& entries,
                          std::vector<std::wstring>* volumes = nullptr) {
  ArchiveWriterPtr writer;
  if (DWORD error = CreateArchiveWriter(options, writer)) return error;
  for (const SampleEntry& e : entries) {
    if (DWORD error = AddArchiveData(*writer, e.header, e.data.data(), e.data.size())) return error;
  }
  return FinishArchiveWriter(*writer, volumes);
}

// The test's answers to the reader's callbacks.
struct Callbacks {
  std::vector<std::string> passwords;  // offered in turn; then the provider gives up
  // Returned once the attempt number reaches passwords.size(), so an empty list gives up on
  // attempt 0.
  DWORD giveUpError = ERROR_INVALID_PASSWORD;
  uint32_t passwordCalls = 0;
  std::vector<uint32_t> attempts;
  bool sawMasked = false;
  std::wstring folder;                 // where the next volumes are looked for
  std::vector<std::wstring> volumeAnswers;  // when set: paths offered in turn instead
  // Counts only the calls that came up with an answer and doubles as the index into volumeAnswers.
  // Refused calls show up in volumeErrors alone.
  uint32_t volumeCalls = 0;
  std::vector<DWORD> volumeErrors;     // previousError of each call
  uint32_t maxVolumeCalls = UINT32_MAX;
  std::vector<std::pair<uint32_t, uint64_t>> verifyEvents;
  uint32_t cancelVerifyAt = 0;  // event number to cancel at, 0 for never
  uint64_t extracted = 0;
};

// keyLength is the capacity of key on entry and the password's length on return; no terminating
// NUL is copied. With two passwords, attempts 0 and 1 are answered and attempt 2 returns
// giveUpError.
inline DWORD TestPassword(ArchiveReader& reader, uint32_t attempt, uint8_t* key, uint32_t& keyLength) {
  auto& c = *static_cast<Callbacks*>(reader.callbackContext);
  c.attempts.push_back(attempt);
  ++c.passwordCalls;
  c.sawMasked = c.sawMasked || ArchivePasswordMasked(reader);
  if (attempt >= c.passwords.size()) return c.giveUpError;
  const std::string& p = c.passwords[attempt];
  if (p.size() > keyLength) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(key, p.data(), p.size());
  keyLength = static_cast<uint32_t>(p.size());
  return 0;
}

inline bool TestVolume(ArchiveReader& reader, uint32_t volume, DWORD previousError, wchar_t* path, wchar_t* last) {
  auto& c = *static_cast<Callbacks*>(reader.callbackContext);
  // Recorded ahead of every refusal, so the list's size is the true number of calls.
  c.volumeErrors.push_back(previousError);
  if (c.volumeCalls >= c.maxVolumeCalls) return false;
  std::wstring answer;
  if (!c.volumeAnswers.empty()) {
    if (c.volumeCalls >= c.volumeAnswers.size()) return false;
    answer = c.volumeAnswers[c.volumeCalls];
  } else {
    // The folder form has just one name per volume, so offering it again after an error would
    // repeat the same failure. Volume 1 becomes Disk0002.vez.
    if (previousError != 0 || c.folder.empty()) return false;
    wchar_t name[32];
    swprintf(name, 32, L"Disk%04u.vez", volume + 1);
    answer = c.folder + L"\\" + name;
  }
  ++c.volumeCalls;
  // An answer of exactly last - path characters puts its NUL at last itself, so last must still be
  // writable.
  if (answer.size() > static_cast<size_t>(last - path)) return false;
  wcscpy(path, answer.c_str());
  return true;
}

inline DWORD TestVerifyProgress(ArchiveReader& reader, uint32_t event, uint64_t count) {
  auto& c = *static_cast<Callbacks*>(reader.callbackContext);
  // Stored before the cancel decision, so the event that cancels is the final one listed.
  c.verifyEvents.push_back({event, count});
  return (c.cancelVerifyAt == event) ? ERROR_CANCELLED : 0;
}

inline void TestExtractProgress(ArchiveReader& reader, uint32_t event, uint64_t bytes) {
  auto& c = *static_cast<Callbacks*>(reader.callbackContext);
  EXPECT_EQ(event, kExtractProgressEvent);
  c.extracted += bytes;
}

inline void InstallCallbacks(ArchiveReader& reader, Callbacks& c) {
  reader.callbackContext = &c;
  reader.passwordProvider = TestPassword;
  reader.volumeProvider = TestVolume;
  reader.verifyProgress = TestVerifyProgress;
  reader.extractProgress = TestExtractProgress;
}

// Without a backslash find_last_of gives npos, and substr then returns the whole path.
inline std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// Reads an entry's data through its stream.
inline DWORD ReadEntryThroughStream(ArchiveReader& reader, const EntryHeader& header, std::vector<uint8_t>& out) {
  StreamPtr stream;
  if (DWORD error = OpenEntryStream(reader, header, stream)) return error;
  out.assign(static_cast<size_t>(header.dataSize), 0);
  // An empty entry is opened and closed without a read.
  DWORD error = out.empty() ? 0 : StreamRead(*stream, out.data(), out.size(), true, nullptr);
  // CloseStream runs as an argument here, so the stream is closed even when the read failed.
  return FirstError(error, CloseStream(stream));
}

// Gives an empty vector when the file cannot be opened, so a missing file and an empty one look
// alike to the caller.
inline std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  // Drops the zero bytes that a short or failed read left at the end.
  bytes.resize(got);
  return bytes;
}

// Returns void because ASSERT macros require it. A failed ASSERT leaves only this function; the
// calling test goes on unless it checks for failures.
inline void WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  // CREATE_ALWAYS is denied on an existing file that is hidden or read-only, so those attributes
  // go first. For a file that does not exist yet this call fails without consequence.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  ASSERT_EQ(written, bytes.size());
}

}  // namespace vel::test
