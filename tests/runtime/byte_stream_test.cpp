/*
 * Runs buffered byte streams over memory, over Win32 files and over an empty operation table,
 * checking both the bytes moved and the Win32 error code returned. A test opens a stream into a
 * StreamPtr, moves data with calls that return 0 or an error code, then closes it or lets the
 * pointer go. The memory tests ask for buffers smaller than their data, so transfers have to cross
 * refills and flushes. Tests that open files run between RuntimeInit and RuntimeShutdown, and
 * their streams must be gone before the temporary file is deleted.
 */
#include "runtime/byte_stream_win.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "runtime/runtime_context.h"

namespace vel {
namespace {

// The factor 7 is odd, so 256 neighbouring bytes all differ, and i >> 8 shifts each later block:
// index 0 gives 0 and index 256 gives 1. A buffer that is lost, repeated or swapped therefore
// shows up in a compare.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return v;
}

// GetTempPathW ends its result with a backslash, so the name can follow directly. The process id
// keeps parallel test runs off each other's files.
std::wstring TempPath(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
}

TEST(ByteStream, ReadsAcrossRefillsAndReportsEndOfData) {
  auto data = Pattern(1000);
  StreamPtr s;
  ASSERT_EQ(OpenMemoryReadStream(data.data(), data.size(), s, 64), 0u);
  std::vector<uint8_t> got(1000);
  size_t n = 0;
  // 999 is 15 * 64 + 39, so the read stops off a buffer boundary and leaves exactly one byte for
  // the checks below.
  ASSERT_EQ(StreamRead(*s, got.data(), 999, true, &n), 0u);
  EXPECT_EQ(n, 999u);
  // Two more bytes wanted, one there: required -> end-of-data error, optional -> success.
  uint8_t tail[2];
  EXPECT_EQ(StreamRead(*s, tail, 2, false, &n), 0u);
  EXPECT_EQ(n, 1u);
  got[999] = tail[0];
  EXPECT_EQ(got, data);
  // With nothing left even an optional read fails, so a successful optional read has delivered at
  // least one byte.
  EXPECT_EQ(StreamRead(*s, tail, 1, false, &n), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(n, 0u);
}

TEST(ByteStream, RequiredReadPastEndFailsWithEndOfFile) {
  auto data = Pattern(10);
  StreamPtr s;
  ASSERT_EQ(OpenMemoryReadStream(data.data(), data.size(), s, 4), 0u);
  uint8_t buffer[11];
  size_t n = 0;
  EXPECT_EQ(StreamRead(*s, buffer, 11, true, &n), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(n, 10u);
}

// Works in place and is its own inverse: 0x07 becomes 0xF8 and then 0x07 again. The same filter
// can thus serve the writing and the reading side.
bool Invert(ByteStream&, uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(~data[i]);
  return true;
}
bool Refuse(ByteStream&, uint8_t*, size_t) { return false; }

TEST(ByteStream, FiltersRunOnEveryBufferAndTheirFailureHasItsCode) {
  std::vector<uint8_t> sink;
  StreamPtr w;
  ASSERT_EQ(OpenMemoryWriteStream(&sink, w, 16), 0u);
  w->preFlush = Invert;
  auto data = Pattern(100);
  ASSERT_EQ(StreamWrite(*w, data.data(), data.size(), true, nullptr), 0u);
  // 100 is 6 * 16 + 4, so the tail does not fill a buffer; the sink is checked only after closing
  // has pushed it out.
  ASSERT_EQ(CloseStream(w), 0u);
  ASSERT_EQ(sink.size(), 100u);
  EXPECT_EQ(sink[5], static_cast<uint8_t>(~data[5]));

  StreamPtr r;
  ASSERT_EQ(OpenMemoryReadStream(sink.data(), sink.size(), r, 16), 0u);
  r->postFill = Invert;
  std::vector<uint8_t> back(100);
  ASSERT_EQ(StreamRead(*r, back.data(), back.size(), true, nullptr), 0u);
  EXPECT_EQ(back, data);

  StreamPtr bad;
  ASSERT_EQ(OpenMemoryReadStream(sink.data(), sink.size(), bad, 16), 0u);
  bad->postFill = Refuse;
  uint8_t b;
  EXPECT_EQ(StreamReadByte(*bad, b), static_cast<DWORD>(ERROR_DECRYPTION_FAILED));

  std::vector<uint8_t> sink2;
  StreamPtr badw;
  ASSERT_EQ(OpenMemoryWriteStream(&sink2, badw, 16), 0u);
  badw->preFlush = Refuse;
  // One byte fits the buffer, so the write succeeds and the refusing filter is first felt in the
  // flush done by CloseStream.
  ASSERT_EQ(StreamWriteByte(*badw, 1), 0u);
  EXPECT_EQ(CloseStream(badw), static_cast<DWORD>(ERROR_ENCRYPTION_FAILED));
}

TEST(ByteStream, FileStreamTellSeekAndClosedHandle) {
  ASSERT_EQ(RuntimeInit(), 0);
  std::wstring path = TempPath(L"vel_stream_");
  auto data = Pattern(40000);
  {
    StreamPtr w;
    // Share mode 0 shuts out other opens, so this stream must be closed before the file is
    // reopened for reading.
    ASSERT_EQ(OpenFileStream(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, w), 0u);
    ASSERT_EQ(StreamWrite(*w, data.data(), data.size(), true, nullptr), 0u);
    uint64_t pos = 0;
    ASSERT_EQ(StreamTell(*w, pos), 0u);
    EXPECT_EQ(pos, 40000u);
    // Seeking a written stream must not lose what is still buffered.
    ASSERT_EQ(StreamSeek(*w, 0, FILE_BEGIN, nullptr), 0u);
    ASSERT_EQ(StreamWriteByte(*w, 0xAB), 0u);
    ASSERT_EQ(CloseStream(w), 0u);
  }
  // Mirrors the byte written after the seek, so the full compare below also proves that the rest
  // survived it.
  data[0] = 0xAB;
  StreamPtr r;
  ASSERT_EQ(OpenFileStream(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, r), 0u);
  uint64_t size = 0;
  ASSERT_EQ(StreamSize(*r, size), 0u);
  EXPECT_EQ(size, 40000u);
  uint8_t b = 0;
  ASSERT_EQ(StreamSeek(*r, 20000, FILE_BEGIN, nullptr), 0u);
  ASSERT_EQ(StreamReadByte(*r, b), 0u);
  EXPECT_EQ(b, data[20000]);
  uint64_t pos = 0;
  ASSERT_EQ(StreamTell(*r, pos), 0u);
  EXPECT_EQ(pos, 20001u);
  // Relative seeks count from the position the caller sees, not from how far the buffer has read
  // ahead: 20001 + 9 = 20010.
  ASSERT_EQ(StreamSeek(*r, 9, FILE_CURRENT, nullptr), 0u);
  ASSERT_EQ(StreamReadByte(*r, b), 0u);
  EXPECT_EQ(b, data[20010]);
  ASSERT_EQ(StreamSeek(*r, 0, FILE_BEGIN, nullptr), 0u);
  std::vector<uint8_t> back(40000);
  ASSERT_EQ(StreamRead(*r, back.data(), back.size(), true, nullptr), 0u);
  EXPECT_EQ(back, data);
  EXPECT_EQ(StreamReadByte(*r, b), static_cast<DWORD>(ERROR_HANDLE_EOF));
  CloseHandle(StreamHandle(*r));
  // The handle was closed behind the stream's back, so the field must stop naming it before the
  // stream is used or released.
  r->file = kNoFile;
  EXPECT_EQ(StreamSeek(*r, 0, FILE_BEGIN, nullptr), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  r.reset();
  DeleteFileW(path.c_str());
  RuntimeShutdown();
}

TEST(ByteStream, MissingOperationsGiveTheirCodes) {
  static const StreamOps none = {};
  StreamPtr s;
  ASSERT_EQ(CreateStream(&none, 8, kStreamReadable | kStreamWritable, nullptr, s), 0u);
  uint8_t b;
  EXPECT_EQ(StreamReadByte(*s, b), static_cast<DWORD>(ERROR_HANDLE_EOF));
  // The byte fits the 8-byte buffer, so the lack of a write operation surfaces only in the flush.
  ASSERT_EQ(StreamWriteByte(*s, 1), 0u);
  EXPECT_EQ(StreamFlush(*s), static_cast<DWORD>(ERROR_DISK_FULL));
  s->limit = s->bufferStart;  // drop the byte so closing has nothing to flush
}

TEST(ByteStream, UnreadableFileStreamFillFailsWithReadFault) {
  ASSERT_EQ(RuntimeInit(), 0);
  std::wstring path = TempPath(L"vel_stream_wo_");
  StreamPtr w;
  ASSERT_EQ(OpenFileStream(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0, w), 0u);
  uint8_t b;
  EXPECT_EQ(StreamReadByte(*w, b), static_cast<DWORD>(ERROR_READ_FAULT));
  // The handle was opened without delete sharing, so DeleteFileW would fail while it is open.
  w.reset();
  DeleteFileW(path.c_str());
  RuntimeShutdown();
}

}  // namespace
}  // namespace vel
