// File streams over real files and pipes: buffer sizes, refills, end of data,
// flushing in whole buffers and switching between reading and writing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/byte_stream_win.h"
#include "runtime/file_ops.h"
#include "runtime/handles.h"
#include "runtime/runtime_context.h"
#include "scratch_folder.h"

namespace vel {
namespace {

// ERROR_HANDLE_EOF is a signed long; the DWORD type keeps EXPECT_EQ from comparing signed with
// unsigned values.
constexpr DWORD kEof = ERROR_HANDLE_EOF;

// The first term repeats every 256 bytes, and the shifted term adds one for each such run: byte 0
// is 0, byte 256 is 1. The whole pattern repeats only after 65536 bytes, so data from a wrong
// offset shows up in these 40000-byte files.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + (i >> 8));
  return s;
}

// Reads through plain Win32 calls, so the check does not depend on the streams being tested. A
// file that cannot be opened gives an empty string, just like an empty file.
std::string ReadAll(const std::wstring& path) {
  UniqueHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr));
  std::string data;
  char chunk[4096];
  DWORD got = 0;
  while (h && ReadFile(h.get(), chunk, sizeof chunk, &got, nullptr) && got) data.append(chunk, got);
  return data;
}

// The scratch folder exists before RuntimeInit and goes after RuntimeShutdown. Streams are locals
// of the test bodies, so they are closed while the runtime is still up.
class FileStream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }

  // Uses EXPECT because the ASSERT macros only compile in functions returning void; on failure the
  // caller gets whatever s holds.
  StreamPtr OpenRead(const std::wstring& path) {
    StreamPtr s;
    EXPECT_EQ(OpenFileStream(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, s), 0u);
    return s;
  }
  // Reads up to n bytes and checks both the error and the count. The odd start value of got shows
  // whether StreamRead sets the count even when it fails, for instance to 0 at the end of the
  // data.
  std::string Read(ByteStream& s, size_t n, bool all, DWORD expectedError, size_t expectedCount) {
    std::string out(n, '\0');
    size_t got = 12345;
    EXPECT_EQ(StreamRead(s, out.data(), n, all, &got), expectedError) << n;
    EXPECT_EQ(got, expectedCount) << n;
    // Cuts the result to what arrived; a count above n has already failed the check and gives an
    // empty string.
    out.resize(got <= n ? got : 0);
    return out;
  }

  ScratchFolder folder_{L"stream"};
};

// The sums hold only while the file ends inside its third block, that is while kDiskStreamBuffer
// is at least 13334 and below 20000.
TEST_F(FileStream, ReadsRefillTheBufferInWholeBlocks) {
  const std::string data = Pattern(40000);
  StreamPtr s = OpenRead(folder_.Write(L"r.bin", data));
  ASSERT_TRUE(s);
  ASSERT_EQ(static_cast<size_t>(s->bufferEnd - s->bufferStart), kDiskStreamBuffer);
  EXPECT_TRUE(s->flags & kStreamReadable);
  EXPECT_FALSE(s->flags & kStreamWritable);

  EXPECT_EQ(Read(*s, 1, true, 0, 1), data.substr(0, 1));
  EXPECT_EQ(StreamUnreadCount(*s), kDiskStreamBuffer - 1);  // the first fill read a whole block
  EXPECT_EQ(Read(*s, kDiskStreamBuffer - 1, true, 0, kDiskStreamBuffer - 1), data.substr(1, kDiskStreamBuffer - 1));
  // Draining the block exactly does not fetch the next one: nothing is unread and the position
  // stands at the block's end.
  EXPECT_EQ(StreamUnreadCount(*s), 0u);
  uint64_t at = 0;
  ASSERT_EQ(StreamTell(*s, at), 0u);
  EXPECT_EQ(at, kDiskStreamBuffer);

  // One read across the second and into the third block.
  EXPECT_EQ(Read(*s, 20000, true, 0, 20000), data.substr(kDiskStreamBuffer, 20000));
  // The third block is buffered by now but not yet counted here. The position is this count plus
  // the part of the block already consumed: 2 * kDiskStreamBuffer + (20000 - kDiskStreamBuffer).
  EXPECT_EQ(s->bytesRead, 2 * kDiskStreamBuffer);
  EXPECT_EQ(StreamUnreadCount(*s), 40000 - kDiskStreamBuffer - 20000);
  ASSERT_EQ(StreamTell(*s, at), 0u);
  EXPECT_EQ(at, kDiskStreamBuffer + 20000);
}

TEST_F(FileStream, EndOfFileRules) {
  const std::string data = Pattern(40000);
  std::wstring path = folder_.Write(L"r.bin", data);
  {
    // Not all required: what is there, and success; then nothing and the end.
    StreamPtr s = OpenRead(path);
    // Leaves 10 bytes, so the request for 20 comes up short by half.
    ASSERT_EQ(StreamSeek(*s, 39990, FILE_BEGIN, nullptr), 0u);
    EXPECT_EQ(Read(*s, 20, false, 0, 10), data.substr(39990));
    Read(*s, 1, false, kEof, 0);
    Read(*s, 1, true, kEof, 0);
    uint8_t byte;
    EXPECT_EQ(StreamReadByte(*s, byte), kEof);
  }
  {
    // All required: the end is an error, with what did arrive counted.
    StreamPtr s = OpenRead(path);
    EXPECT_EQ(Read(*s, 50000, true, kEof, 40000), data);
  }
  {
    StreamPtr s = OpenRead(path);
    EXPECT_EQ(Read(*s, 50000, false, 0, 40000), data);
    uint64_t end = 0;
    // The reported position is counted from the start of the file, whatever origin the seek used.
    ASSERT_EQ(StreamSeek(*s, 0, FILE_END, &end), 0u);
    EXPECT_EQ(end, 40000u);
    Read(*s, 1, false, kEof, 0);
  }
}

// When the last block is full, its size gives no hint of the end; only a further fill that gets
// nothing does. The two halves meet that end in a separate read and inside a single one.
TEST_F(FileStream, FileOfWholeBlocksAndEmptyFile) {
  const std::string data = Pattern(2 * kDiskStreamBuffer);
  StreamPtr s = OpenRead(folder_.Write(L"blocks.bin", data));
  EXPECT_EQ(Read(*s, data.size(), true, 0, data.size()), data);
  Read(*s, 1, true, kEof, 0);

  StreamPtr again = OpenRead(folder_ / L"blocks.bin");
  EXPECT_EQ(Read(*again, data.size() + 1, true, kEof, data.size()), data);

  StreamPtr empty = OpenRead(folder_.Write(L"empty.bin", ""));
  Read(*empty, 1, false, kEof, 0);
  // Asking for zero bytes succeeds even at the end and even with all required.
  Read(*empty, 0, true, 0, 0);
  uint64_t size = 1;
  ASSERT_EQ(StreamSize(*empty, size), 0u);
  EXPECT_EQ(size, 0u);
}

// Reads straight from the stream's buffer: refill, look at the unread bytes, then consume them.
// Each pass consumes everything, and the loop ends only when StreamRefill returns an error, which
// must be the plain end of file.
TEST_F(FileStream, BufferAccessWithoutCopies) {
  const std::string data = Pattern(40000);
  StreamPtr s = OpenRead(folder_.Write(L"r.bin", data));
  std::string seen;
  DWORD error = 0;
  while ((error = StreamRefill(*s)) == 0) {
    seen.append(reinterpret_cast<const char*>(StreamUnread(*s)), StreamUnreadCount(*s));
    StreamConsume(*s, StreamUnreadCount(*s));
  }
  EXPECT_EQ(error, kEof);
  EXPECT_EQ(seen, data);
}

// CountFill has no parameter for context, so it reaches the test's vector through this pointer. It
// must be set before the first fill of a stream that uses CountFill.
std::vector<size_t>* g_filled = nullptr;
bool CountFill(ByteStream&, uint8_t*, size_t count) {
  g_filled->push_back(count);
  return true;
}

TEST_F(FileStream, PostFillFilterSeesEveryBlock) {
  const std::string data = Pattern(40000);
  StreamPtr s = OpenRead(folder_.Write(L"r.bin", data));
  std::vector<size_t> filled;
  g_filled = &filled;
  s->postFill = CountFill;
  EXPECT_EQ(Read(*s, data.size(), true, 0, data.size()), data);
  // This read finds the end, and the filter must not be called for it: the list below still has
  // three entries.
  Read(*s, 1, false, kEof, 0);
  EXPECT_EQ(filled, (std::vector<size_t>{kDiskStreamBuffer, kDiskStreamBuffer, 40000 - 2 * kDiskStreamBuffer}));
  g_filled = nullptr;
}

// Five pieces of 7000 bytes and one of 5000 do not line up with the blocks, so writes have to be
// split where the buffer fills up.
TEST_F(FileStream, WritesGoOutInWholeBlocks) {
  const std::string data = Pattern(40000);
  std::wstring path = folder_ / L"w.bin";
  StreamPtr s;
  ASSERT_EQ(OpenFileStream(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0, s), 0u);
  EXPECT_TRUE(s->flags & kStreamWritable);
  for (size_t at = 0; at < data.size(); at += 7000) {
    size_t n = std::min<size_t>(7000, data.size() - at);
    ASSERT_EQ(StreamWrite(*s, data.data() + at, n, true, nullptr), 0u);
  }
  EXPECT_EQ(FileSize(path), 2 * kDiskStreamBuffer);  // the rest waits in the buffer
  uint64_t at = 0;
  // Position and size must both include bytes that had not reached the file at the check above.
  ASSERT_EQ(StreamTell(*s, at), 0u);
  EXPECT_EQ(at, 40000u);
  uint64_t size = 0;
  ASSERT_EQ(StreamSize(*s, size), 0u);
  EXPECT_EQ(size, 40000u);
  // Closing writes out the rest and clears the pointer, so the contents can only be compared after
  // it.
  ASSERT_EQ(CloseStream(s), 0u);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ReadAll(path), data);
}

TEST_F(FileStream, SwitchingBetweenReadingAndWriting) {
  std::string data = Pattern(40000);
  std::wstring path = folder_.Write(L"rw.bin", data);
  StreamPtr s;
  // Share mode 0 keeps ReadAll out until the stream is closed.
  ASSERT_EQ(OpenFileStream(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0, s), 0u);
  EXPECT_EQ(Read(*s, 100, true, 0, 100), data.substr(0, 100));
  // The write lands right after what was read, not after the buffered block.
  ASSERT_EQ(StreamWrite(*s, "ABCDE", 5, true, nullptr), 0u);
  uint64_t at = 0;
  ASSERT_EQ(StreamTell(*s, at), 0u);
  EXPECT_EQ(at, 105u);
  data.replace(100, 5, "ABCDE");
  // Reading resumes behind the five written bytes, at 105, and the final comparison shows that
  // they also reached the file.
  EXPECT_EQ(Read(*s, 10, true, 0, 10), data.substr(105, 10));
  ASSERT_EQ(CloseStream(s), 0u);
  EXPECT_EQ(ReadAll(path), data);
}

// The write itself reports success because it only fills the buffer. The error comes out of
// CloseStream, so a caller that ignores that result would miss the lost data.
TEST_F(FileStream, WritingAReadOnlyStreamFailsAtTheFlush) {
  std::wstring path = folder_.Write(L"ro.bin", "abc");
  StreamPtr s = OpenRead(path);
  ASSERT_EQ(StreamWriteByte(*s, 'x'), 0u);  // buffered
  EXPECT_EQ(CloseStream(s), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(ReadAll(path), "abc");
}

// Windows reports a closed pipe as ERROR_BROKEN_PIPE, but the stream must give the same end as a
// file.
TEST_F(FileStream, PipesGetSmallBuffersAndEndLikeFiles) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 64 * 1024));
  UniqueHandle writer(writeEnd);
  StreamPtr s;
  ASSERT_EQ(WrapFileStream(readEnd, GENERIC_READ, true, s), 0u);
  EXPECT_EQ(static_cast<size_t>(s->bufferEnd - s->bufferStart), kOtherStreamBuffer);
  const std::string data = Pattern(10000);
  std::thread feed([&] {
    DWORD written = 0;
    WriteFile(writer.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    // The reader asks for more than is sent and stops only when the last write handle closes;
    // without this reset it would wait forever.
    writer.reset();
  });
  std::string got = Read(*s, 20000, true, kEof, data.size());
  // The thread uses writer and data by reference, so it must be joined before they go. Read checks
  // with EXPECT and does not leave the test early, so the join is reached.
  feed.join();
  EXPECT_EQ(got, data);
  Read(*s, 1, false, kEof, 0);
}

}  // namespace
}  // namespace vel
