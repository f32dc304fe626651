#include "runtime/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/error.h"
#include "runtime/file_io.h"

namespace vel {
namespace {

// Internal: the buffer holds written bytes rather than read ones.
constexpr uint32_t kStreamWritingMode = 1u << 8;

constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

// File operations.
DWORD FileClose(ByteStream& s) {
  DWORD error = 0;
  if ((s.flags & kStreamCloseHandle) && s.handle != INVALID_HANDLE_VALUE && !CloseHandle(s.handle))
    error = GetLastError();
  s.handle = INVALID_HANDLE_VALUE;
  return error;
}

DWORD FileFill(ByteStream& s) {
  if (!(s.flags & kStreamReadable)) return ERROR_READ_FAULT;
  DWORD read = 0;
  DWORD room = static_cast<DWORD>(s.bufferEnd - s.bufferStart);
  if (!ReadFile(s.handle, s.bufferStart, room, &read, nullptr)) {
    // A pipe ends when its writer closes it: that is its end of data.
    DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE ? ERROR_HANDLE_EOF : error;
  }
  if (read == 0) return ERROR_HANDLE_EOF;
  s.readPos = s.bufferStart;
  s.limit = s.bufferStart + read;
  return 0;
}

DWORD FileFlush(ByteStream& s) {
  if (!(s.flags & kStreamWritable)) return ERROR_WRITE_FAULT;
  return WriteFileFully(s.handle, s.bufferStart, static_cast<size_t>(s.limit - s.bufferStart));
}

DWORD FileSize(ByteStream& s, uint64_t& size) {
  LARGE_INTEGER v{};
  if (!GetFileSizeEx(s.handle, &v)) return GetLastError();
  size = static_cast<uint64_t>(v.QuadPart);
  return 0;
}

DWORD FileSeek(ByteStream& s, int64_t offset, DWORD method, uint64_t& position) {
  LARGE_INTEGER distance{}, result{};
  distance.QuadPart = offset;
  if (!SetFilePointerEx(s.handle, distance, &result, method)) return GetLastError();
  position = static_cast<uint64_t>(result.QuadPart);
  return 0;
}

DWORD FileTell(ByteStream& s, uint64_t& position) { return FileSeek(s, 0, FILE_CURRENT, position); }

const StreamOps kFileOps = {FileClose, FileFill, FileFlush, FileSize, FileTell, FileSeek};

// Memory reading: the caller's block is copied piece by piece into the buffer.
struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

DWORD MemoryClose(ByteStream& s) {
  delete static_cast<MemorySource*>(s.context);
  s.context = nullptr;
  return 0;
}

DWORD MemoryFill(ByteStream& s) {
  auto* src = static_cast<MemorySource*>(s.context);
  size_t n = std::min(src->size - src->offset, static_cast<size_t>(s.bufferEnd - s.bufferStart));
  if (n == 0) return ERROR_HANDLE_EOF;
  std::memcpy(s.bufferStart, src->data + src->offset, n);
  src->offset += n;
  s.readPos = s.bufferStart;
  s.limit = s.bufferStart + n;
  return 0;
}

DWORD MemorySize(ByteStream& s, uint64_t& size) {
  size = static_cast<MemorySource*>(s.context)->size;
  return 0;
}

DWORD MemoryTell(ByteStream& s, uint64_t& position) {
  position = static_cast<MemorySource*>(s.context)->offset;
  return 0;
}

DWORD MemorySeek(ByteStream& s, int64_t offset, DWORD method, uint64_t& position) {
  auto* src = static_cast<MemorySource*>(s.context);
  int64_t base = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? static_cast<int64_t>(src->offset)
                                                                   : static_cast<int64_t>(src->size);
  int64_t target = base + offset;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  src->offset = std::min(static_cast<size_t>(target), src->size);
  position = src->offset;
  return 0;
}

const StreamOps kMemoryReadOps = {MemoryClose, MemoryFill, nullptr, MemorySize, MemoryTell, MemorySeek};

// Memory writing: flushes append to the caller's vector.
DWORD SinkFlush(ByteStream& s) {
  auto* sink = static_cast<std::vector<uint8_t>*>(s.context);
  sink->insert(sink->end(), s.bufferStart, s.limit);
  return 0;
}

DWORD SinkSize(ByteStream& s, uint64_t& size) {
  size = static_cast<std::vector<uint8_t>*>(s.context)->size();
  return 0;
}

const StreamOps kMemoryWriteOps = {nullptr, nullptr, SinkFlush, SinkSize, SinkSize, nullptr};

// Leaves write mode (flushing) before a read, or read mode (giving the unread
// bytes back to the medium) before a write.
DWORD EnterReadMode(ByteStream& s) {
  if (!(s.flags & kStreamWritingMode)) return 0;
  DWORD error = StreamFlush(s);
  s.flags &= ~kStreamWritingMode;
  s.readPos = s.limit = s.bufferStart;
  return error;
}

DWORD EnterWriteMode(ByteStream& s) {
  if (s.flags & kStreamWritingMode) return 0;
  size_t unread = StreamUnreadCount(s);
  if (unread && s.ops && s.ops->seek) {
    uint64_t position = 0;
    if (DWORD error = s.ops->seek(s, -static_cast<int64_t>(unread), FILE_CURRENT, position)) return error;
  }
  s.flags |= kStreamWritingMode;
  s.readPos = s.limit = s.bufferStart;
  return 0;
}

}  // namespace

void StreamCloser::operator()(ByteStream* stream) const {
  StreamPtr owned(stream);
  CloseStream(owned);
}

DWORD CreateStream(const StreamOps* ops, size_t bufferSize, uint32_t flags, void* context, StreamPtr& out) {
  out.reset();
  std::unique_ptr<ByteStream> s(new (std::nothrow) ByteStream);
  if (!s) return ERROR_NOT_ENOUGH_MEMORY;
  s->ops = ops;
  s->flags = flags;
  s->context = context;
  if (bufferSize) {
    s->bufferStart = new (std::nothrow) uint8_t[bufferSize];
    if (!s->bufferStart) return ERROR_NOT_ENOUGH_MEMORY;
    s->flags |= kStreamOwnsBuffer;
    s->bufferEnd = s->bufferStart + bufferSize;
  }
  s->readPos = s->limit = s->bufferStart;
  out.reset(s.release());
  return 0;
}

DWORD WrapFileStream(HANDLE handle, DWORD access, bool own, StreamPtr& out) {
  uint32_t flags = kStreamFile | (own ? kStreamCloseHandle : 0);
  if (access & kReadRights) flags |= kStreamReadable;
  if (access & kWriteRights) flags |= kStreamWritable;
  DWORD type = GetFileType(handle) & ~static_cast<DWORD>(FILE_TYPE_REMOTE);
  size_t bufferSize = type == FILE_TYPE_DISK ? kDiskStreamBuffer : kOtherStreamBuffer;
  DWORD error = CreateStream(&kFileOps, bufferSize, flags, nullptr, out);
  if (error) {
    if (own) CloseHandle(handle);
    return error;
  }
  out->handle = handle;
  return 0;
}

DWORD OpenFileStream(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributesAndFlags,
                     StreamPtr& out) {
  out.reset();
  HANDLE handle = CreateFileW(path, access, share, nullptr, disposition, attributesAndFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  return WrapFileStream(handle, access, true, out);
}

DWORD OpenMemoryReadStream(const void* data, size_t size, StreamPtr& out, size_t bufferSize) {
  std::unique_ptr<MemorySource> source(new (std::nothrow) MemorySource{static_cast<const uint8_t*>(data), size, 0});
  if (!source) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD error = CreateStream(&kMemoryReadOps, bufferSize ? bufferSize : 1, kStreamReadable, source.get(), out);
  if (!error) source.release();  // the stream's close frees it
  return error;
}

DWORD OpenMemoryWriteStream(std::vector<uint8_t>* sink, StreamPtr& out, size_t bufferSize) {
  if (!sink) return ERROR_INVALID_PARAMETER;
  return CreateStream(&kMemoryWriteOps, bufferSize ? bufferSize : 1, kStreamWritable, sink, out);
}

DWORD CloseStream(StreamPtr& stream) {
  ByteStream* s = stream.release();
  if (!s) return 0;
  DWORD error = 0;
  if (s->flags & kStreamWritingMode) error = StreamFlush(*s);
  if (s->ops && s->ops->close) error = FirstError(error, s->ops->close(*s));
  if (s->flags & kStreamOwnsBuffer) delete[] s->bufferStart;
  delete s;
  return error;
}

DWORD StreamRefill(ByteStream& s) {
  if (!s.ops || !s.ops->fill) return ERROR_HANDLE_EOF;
  s.bytesRead += static_cast<uint64_t>(s.limit - s.bufferStart);
  s.readPos = s.limit = s.bufferStart;
  if (DWORD error = s.ops->fill(s)) return error;
  if (s.postFill && !s.postFill(s, s.readPos, StreamUnreadCount(s))) return ERROR_DECRYPTION_FAILED;
  return 0;
}

DWORD StreamFlush(ByteStream& s) {
  size_t count = static_cast<size_t>(s.limit - s.bufferStart);
  if (count == 0) return 0;
  if (!s.ops || !s.ops->flush) return ERROR_DISK_FULL;
  if (s.preFlush && !s.preFlush(s, s.bufferStart, count)) return ERROR_ENCRYPTION_FAILED;
  DWORD error = s.ops->flush(s);
  if (error) return error;
  s.bytesWritten += count;
  s.limit = s.bufferStart;
  return 0;
}

DWORD StreamRead(ByteStream& s, void* buffer, size_t n, bool allRequired, size_t* got) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  DWORD error = EnterReadMode(s);
  while (!error && total < n) {
    size_t have = StreamUnreadCount(s);
    if (have == 0) {
      error = StreamRefill(s);
      continue;
    }
    size_t take = std::min(have, n - total);
    std::memcpy(out + total, s.readPos, take);
    s.readPos += take;
    total += take;
  }
  if (got) *got = total;
  if (total == n) return 0;
  return (allRequired || total == 0) ? error : 0;
}

DWORD StreamWrite(ByteStream& s, const void* buffer, size_t n, bool allRequired, size_t* put) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t total = 0;
  DWORD error = EnterWriteMode(s);
  while (!error && total < n) {
    size_t room = StreamWriteSpaceSize(s);
    if (room == 0) {
      error = StreamFlush(s);
      continue;
    }
    size_t take = std::min(room, n - total);
    std::memcpy(s.limit, in + total, take);
    s.limit += take;
    total += take;
  }
  if (put) *put = total;
  if (total == n) return 0;
  return (allRequired || total == 0) ? error : 0;
}

DWORD StreamReadByte(ByteStream& s, uint8_t& byte) { return StreamRead(s, &byte, 1, true, nullptr); }

DWORD StreamWriteByte(ByteStream& s, uint8_t byte) { return StreamWrite(s, &byte, 1, true, nullptr); }

DWORD StreamTell(ByteStream& s, uint64_t& position) {
  if (!s.ops || !s.ops->tell) return ERROR_INVALID_FUNCTION;
  if (s.flags & kStreamFile && s.handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  uint64_t medium = 0;
  if (DWORD error = s.ops->tell(s, medium)) return error;
  position = (s.flags & kStreamWritingMode) ? medium + static_cast<uint64_t>(s.limit - s.bufferStart)
                                            : medium - StreamUnreadCount(s);
  return 0;
}

DWORD StreamSeek(ByteStream& s, int64_t offset, DWORD method, uint64_t* position) {
  if (!s.ops || !s.ops->seek) return ERROR_INVALID_FUNCTION;
  if (s.flags & kStreamFile && s.handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (method == FILE_CURRENT) {
    uint64_t here = 0;
    if (DWORD error = StreamTell(s, here)) return error;
    offset += static_cast<int64_t>(here);
    method = FILE_BEGIN;
  }
  // Written bytes are never dropped: they go out before the position moves.
  if (s.flags & kStreamWritingMode) {
    if (DWORD error = StreamFlush(s)) return error;
  }
  s.readPos = s.limit = s.bufferStart;
  uint64_t result = 0;
  if (DWORD error = s.ops->seek(s, offset, method, result)) return error;
  if (position) *position = result;
  return 0;
}

DWORD StreamSize(ByteStream& s, uint64_t& size) {
  if (!s.ops || !s.ops->size) return ERROR_INVALID_FUNCTION;
  if (s.flags & kStreamFile && s.handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  uint64_t medium = 0;
  if (DWORD error = s.ops->size(s, medium)) return error;
  if (s.flags & kStreamWritingMode) {
    uint64_t here = 0;
    if (StreamTell(s, here) == 0 && here > medium) medium = here;
  }
  size = medium;
  return 0;
}

}  // namespace vel
