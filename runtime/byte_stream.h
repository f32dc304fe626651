#pragma once
// The buffered byte stream: files, memory blocks and the decoded entries of
// the setup archive all read and write through it. A stream is a record with a
// table of operations; filters run on each filled buffer (deciphering) and
// before each flush (enciphering).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/status.h"

namespace vel {

struct ByteStream;

// Where a seek counts from (the values of FILE_BEGIN, FILE_CURRENT and FILE_END).
inline constexpr uint32_t kSeekBegin = 0;
inline constexpr uint32_t kSeekCurrent = 1;
inline constexpr uint32_t kSeekEnd = 2;

// A missing operation leaves the feature out: no fill gives 38, no flush 112.
struct StreamOps {
  Status (*close)(ByteStream& stream);
  Status (*fill)(ByteStream& stream);   // refill the buffer: readPos = bufferStart, limit = end of data
  Status (*flush)(ByteStream& stream);  // write out [bufferStart, limit)
  Status (*size)(ByteStream& stream, uint64_t& size);
  Status (*tell)(ByteStream& stream, uint64_t& position);  // position of the underlying medium
  Status (*seek)(ByteStream& stream, int64_t offset, uint32_t method, uint64_t& position);
};

// Runs on count bytes in place; false is a failure (6001 after a fill, 6000 before a flush).
using StreamFilter = bool (*)(ByteStream& stream, uint8_t* data, size_t count);

struct StreamTextCodec;  // the text encoding operations (stream_text.h)

enum StreamFlags : uint32_t {
  kStreamOwnsBuffer = 1u << 0,
  kStreamFile = 1u << 1,
  kStreamCloseHandle = 1u << 2,
  kStreamReadable = 1u << 4,
  kStreamWritable = 1u << 5,
};

constexpr size_t kDiskStreamBuffer = 16 * 1024;
constexpr size_t kOtherStreamBuffer = 4 * 1024;

// The open file under a file stream, held as a number: the HANDLE on Windows,
// the descriptor on POSIX. kNoFile (-1) is INVALID_HANDLE_VALUE on Windows.
using StreamFile = intptr_t;
inline constexpr StreamFile kNoFile = -1;

struct ByteStream {
  const StreamOps* ops = nullptr;
  const StreamTextCodec* codec = nullptr;
  StreamFilter preFlush = nullptr;
  StreamFilter postFill = nullptr;
  void* filterState = nullptr;
  uint64_t bytesRead = 0;     // consumed from earlier buffers
  uint64_t bytesWritten = 0;  // flushed from earlier buffers
  uint8_t* bufferStart = nullptr;
  uint8_t* bufferEnd = nullptr;
  uint8_t* readPos = nullptr;  // next unread byte (reading)
  uint8_t* limit = nullptr;    // end of the unread bytes (reading) or of the written bytes (writing)
  StreamFile file = kNoFile;
  uint32_t flags = 0;
  // Text state, driven by the text encodings.
  int textEncoding = -1;
  unsigned int codePage = 0;
  uint8_t pendingBytes[4]{};
  uint32_t pendingByteCount = 0;
  wchar_t pendingUnit = 0;
  // The owner's data for streams with their own operations.
  void* context = nullptr;
};

struct StreamCloser {
  void operator()(ByteStream* stream) const;
};
using StreamPtr = std::unique_ptr<ByteStream, StreamCloser>;

// How OpenFileStream opens a file. While the stream is open no one else may
// write the file, and only kRead lets others read it.
enum class FileMode : uint32_t {
  kRead,           // an existing file, read in sequence
  kCreate,         // created or emptied, then written
  kWriteExisting,  // an existing file, written where seeks put the position
  kUpdate,         // an existing file, read and written
};

// Creation. A file stream's buffer is 16 KiB for a disk file and 4 KiB for
// anything else (a pipe, a console). The Windows forms that take the system's
// access rights and flags, or wrap an open handle, are in byte_stream_win.h.
Status OpenFileStream(const wchar_t* path, FileMode mode, StreamPtr& out);
// Reads a copy of a memory block (filled in buffer-sized pieces, so filters work on it).
Status OpenMemoryReadStream(const void* data, size_t size, StreamPtr& out, size_t bufferSize = kDiskStreamBuffer);
// Appends everything written to *sink (which must outlive the stream).
Status OpenMemoryWriteStream(std::vector<uint8_t>* sink, StreamPtr& out, size_t bufferSize = kDiskStreamBuffer);
// A stream with the caller's operations, a buffer of bufferSize bytes and the given flags.
Status CreateStream(const StreamOps* ops, size_t bufferSize, uint32_t flags, void* context, StreamPtr& out);

// Flushes a writable stream, closes it and frees it; returns the first error met.
Status CloseStream(StreamPtr& stream);

// Reading and writing. With allRequired, anything short of n is the refill's
// (flush's) error; without it, a short read that delivered a byte succeeds.
Status StreamRead(ByteStream& stream, void* buffer, size_t n, bool allRequired, size_t* got);
Status StreamWrite(ByteStream& stream, const void* buffer, size_t n, bool allRequired, size_t* put);
Status StreamReadByte(ByteStream& stream, uint8_t& byte);
Status StreamWriteByte(ByteStream& stream, uint8_t byte);

// Buffer access without copies (archive reader, decoders, digests).
inline const uint8_t* StreamUnread(const ByteStream& s) { return s.readPos; }
inline size_t StreamUnreadCount(const ByteStream& s) { return static_cast<size_t>(s.limit - s.readPos); }
inline void StreamConsume(ByteStream& s, size_t n) { s.readPos += n; }
inline uint8_t* StreamWriteSpace(const ByteStream& s) { return s.limit; }
inline size_t StreamWriteSpaceSize(const ByteStream& s) { return static_cast<size_t>(s.bufferEnd - s.limit); }
inline void StreamCommit(ByteStream& s, size_t n) { s.limit += n; }
Status StreamRefill(ByteStream& stream);  // only when the buffer is used up
Status StreamFlush(ByteStream& stream);

// Positioning. Seek drops buffered input (a writable stream is flushed first).
Status StreamSeek(ByteStream& stream, int64_t offset, uint32_t method, uint64_t* position);
Status StreamTell(ByteStream& stream, uint64_t& position);
Status StreamSize(ByteStream& stream, uint64_t& size);

}  // namespace vel
