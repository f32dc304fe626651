/*
 * Moves bytes between callers and a medium through one buffer per stream, reaching the medium
 * through the stream's StreamOps table. Reads copy out of the buffer and refill it when it runs
 * dry; writes fill it and flush it when no room is left. Both directions share readPos and limit,
 * so an internal flag records which one the buffer serves, and each read or write first switches
 * modes if needed. Memory blocks and growing vectors are supplied here as two media of their own.
 */
#include "runtime/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/error.h"

namespace vel {
namespace {

// Internal: the buffer holds written bytes rather than read ones.
constexpr uint32_t kStreamWritingMode = 1u << 8;

// Memory reading: the caller's block is copied piece by piece into the buffer.
struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

Status MemoryClose(ByteStream& s) {
  delete static_cast<MemorySource*>(s.context);
  s.context = nullptr;
  return 0;
}

Status MemoryFill(ByteStream& s) {
  auto* src = static_cast<MemorySource*>(s.context);
  // Each fill is capped by the buffer: a 10-byte block read through a 4-byte buffer arrives as 4,
  // 4 and 2 bytes, and the next fill reports kHandleEof.
  size_t n = std::min(src->size - src->offset, static_cast<size_t>(s.bufferEnd - s.bufferStart));
  if (n == 0) return status::kHandleEof;
  std::memcpy(s.bufferStart, src->data + src->offset, n);
  src->offset += n;
  s.readPos = s.bufferStart;
  s.limit = s.bufferStart + n;
  return 0;
}

Status MemorySize(ByteStream& s, uint64_t& size) {
  size = static_cast<MemorySource*>(s.context)->size;
  return 0;
}

Status MemoryTell(ByteStream& s, uint64_t& position) {
  // This offset counts what has been copied into the buffer, so it runs ahead of the reader;
  // StreamTell subtracts the unread bytes.
  position = static_cast<MemorySource*>(s.context)->offset;
  return 0;
}

Status MemorySeek(ByteStream& s, int64_t offset, uint32_t method, uint64_t& position) {
  auto* src = static_cast<MemorySource*>(s.context);
  int64_t base = method == kSeekBegin ? 0 : method == kSeekCurrent ? static_cast<int64_t>(src->offset)
                                                                   : static_cast<int64_t>(src->size);
  int64_t target = base + offset;
  if (target < 0) return status::kNegativeSeek;
  // A target past the end is clamped rather than refused: in a 10-byte block, offset 8 moved by 5
  // gives 10, and the next fill reports the end of data.
  src->offset = std::min(static_cast<size_t>(target), src->size);
  position = src->offset;
  return 0;
}

const StreamOps kMemoryReadOps = {MemoryClose, MemoryFill, nullptr, MemorySize, MemoryTell, MemorySeek};

// Memory writing: flushes append to the caller's vector.
Status SinkFlush(ByteStream& s) {
  auto* sink = static_cast<std::vector<uint8_t>*>(s.context);
  sink->insert(sink->end(), s.bufferStart, s.limit);
  return 0;
}

Status SinkSize(ByteStream& s, uint64_t& size) {
  size = static_cast<std::vector<uint8_t>*>(s.context)->size();
  return 0;
}

// Flushes append at the end of the vector, so its size is also the medium's position and SinkSize
// serves both slots. There is no seek, so StreamSeek answers kInvalidFunction, and no close,
// because the vector belongs to the caller.
const StreamOps kMemoryWriteOps = {nullptr, nullptr, SinkFlush, SinkSize, SinkSize, nullptr};

// Leaves write mode (flushing) before a read, or read mode (giving the unread
// bytes back to the medium) before a write.
Status EnterReadMode(ByteStream& s) {
  if (!(s.flags & kStreamWritingMode)) return 0;
  Status error = StreamFlush(s);
  s.flags &= ~kStreamWritingMode;
  s.readPos = s.limit = s.bufferStart;
  return error;
}

Status EnterWriteMode(ByteStream& s) {
  if (s.flags & kStreamWritingMode) return 0;
  size_t unread = StreamUnreadCount(s);
  if (unread && s.ops && s.ops->seek) {
    uint64_t position = 0;
    // The medium stands past the bytes the caller has not read yet. With the medium at 4096 and
    // 1000 bytes unread, it moves back to 3096, so the write lands where reading stopped.
    if (Status error = s.ops->seek(s, -static_cast<int64_t>(unread), kSeekCurrent, position)) return error;
  }
  s.flags |= kStreamWritingMode;
  s.readPos = s.limit = s.bufferStart;
  return 0;
}

}  // namespace

void StreamCloser::operator()(ByteStream* stream) const {
  // CloseStream takes a StreamPtr and releases it before freeing the stream, so this deleter does
  // not run a second time. The status is dropped here; callers that must know whether the last
  // flush worked call CloseStream themselves.
  StreamPtr owned(stream);
  CloseStream(owned);
}

Status CreateStream(const StreamOps* ops, size_t bufferSize, uint32_t flags, void* context, StreamPtr& out) {
  out.reset();
  // A plain unique_ptr, not a StreamPtr: if the buffer cannot be allocated, the record is freed
  // without running ops->close, and context stays the caller's to release.
  std::unique_ptr<ByteStream> s(new (std::nothrow) ByteStream);
  if (!s) return status::kNotEnoughMemory;
  s->ops = ops;
  s->flags = flags;
  s->context = context;
  if (bufferSize) {
    s->bufferStart = new (std::nothrow) uint8_t[bufferSize];
    if (!s->bufferStart) return status::kNotEnoughMemory;
    s->flags |= kStreamOwnsBuffer;
    s->bufferEnd = s->bufferStart + bufferSize;
  }
  s->readPos = s->limit = s->bufferStart;
  out.reset(s.release());
  return 0;
}

Status OpenMemoryReadStream(const void* data, size_t size, StreamPtr& out, size_t bufferSize) {
  std::unique_ptr<MemorySource> source(new (std::nothrow) MemorySource{static_cast<const uint8_t*>(data), size, 0});
  if (!source) return status::kNotEnoughMemory;
  // The buffer has at least one byte, since with none MemoryFill would copy nothing and report the
  // end of data at once.
  Status error = CreateStream(&kMemoryReadOps, bufferSize ? bufferSize : 1, kStreamReadable, source.get(), out);
  if (!error) source.release();  // the stream's close frees it
  return error;
}

Status OpenMemoryWriteStream(std::vector<uint8_t>* sink, StreamPtr& out, size_t bufferSize) {
  if (!sink) return status::kInvalidParameter;
  // With a zero-size buffer StreamWrite would find no room however often it flushed, hence the
  // minimum of one byte.
  return CreateStream(&kMemoryWriteOps, bufferSize ? bufferSize : 1, kStreamWritable, sink, out);
}

Status CloseStream(StreamPtr& stream) {
  ByteStream* s = stream.release();
  if (!s) return 0;
  Status error = 0;
  // The flush needs both the buffer and the open medium, so it comes before close and delete. A
  // failed flush does not stop the rest: the medium is still closed and the memory freed.
  if (s->flags & kStreamWritingMode) error = StreamFlush(*s);
  if (s->ops && s->ops->close) error = FirstError(error, s->ops->close(*s));
  if (s->flags & kStreamOwnsBuffer) delete[] s->bufferStart;
  delete s;
  return error;
}

Status StreamRefill(ByteStream& s) {
  if (!s.ops || !s.ops->fill) return status::kHandleEof;
  // The whole buffer is counted as consumed, which is why a refill may come only once it is used
  // up. The pointers are reset before the fill, so a failed fill leaves an empty buffer and
  // repeated calls at the end of data add nothing more.
  s.bytesRead += static_cast<uint64_t>(s.limit - s.bufferStart);
  s.readPos = s.limit = s.bufferStart;
  if (Status error = s.ops->fill(s)) return error;
  if (s.postFill && !s.postFill(s, s.readPos, StreamUnreadCount(s))) return status::kDecryptionFailed;
  return 0;
}

Status StreamFlush(ByteStream& s) {
  size_t count = static_cast<size_t>(s.limit - s.bufferStart);
  // Having nothing to write succeeds before the operations are looked at, so a stream without a
  // flush can still be closed cleanly when no byte was written.
  if (count == 0) return 0;
  if (!s.ops || !s.ops->flush) return status::kDiskFull;
  if (s.preFlush && !s.preFlush(s, s.bufferStart, count)) return status::kEncryptionFailed;
  Status error = s.ops->flush(s);
  if (error) return error;
  s.bytesWritten += count;
  // Reached only on success; after an error limit stays put and the bytes remain in the buffer.
  s.limit = s.bufferStart;
  return 0;
}

Status StreamRead(ByteStream& s, void* buffer, size_t n, bool allRequired, size_t* got) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  Status error = EnterReadMode(s);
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
  // Asking for 10 bytes when 6 remain gives *got = 6 and, with allRequired, kHandleEof; without it
  // the call returns 0 and the next one, which delivers nothing, returns kHandleEof.
  return (allRequired || total == 0) ? error : 0;
}

Status StreamWrite(ByteStream& s, const void* buffer, size_t n, bool allRequired, size_t* put) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t total = 0;
  Status error = EnterWriteMode(s);
  while (!error && total < n) {
    size_t room = StreamWriteSpaceSize(s);
    // A buffer that has just become full is flushed only when more bytes come, so success means
    // the bytes were accepted, not that they reached the medium.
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

Status StreamReadByte(ByteStream& s, uint8_t& byte) { return StreamRead(s, &byte, 1, true, nullptr); }

Status StreamWriteByte(ByteStream& s, uint8_t byte) { return StreamWrite(s, &byte, 1, true, nullptr); }

Status StreamTell(ByteStream& s, uint64_t& position) {
  if (!s.ops || !s.ops->tell) return status::kInvalidFunction;
  if (s.flags & kStreamFile && s.file == kNoFile) return status::kInvalidHandle;
  uint64_t medium = 0;
  if (Status error = s.ops->tell(s, medium)) return error;
  // Written bytes are still ahead of the medium, unread ones already behind it. After a 4096-byte
  // fill with 100 bytes consumed, the result is 4096 - 3996 = 100.
  position = (s.flags & kStreamWritingMode) ? medium + static_cast<uint64_t>(s.limit - s.bufferStart)
                                            : medium - StreamUnreadCount(s);
  return 0;
}

Status StreamSeek(ByteStream& s, int64_t offset, uint32_t method, uint64_t* position) {
  if (!s.ops || !s.ops->seek) return status::kInvalidFunction;
  if (s.flags & kStreamFile && s.file == kNoFile) return status::kInvalidHandle;
  // A relative move counts from the caller's position, not the medium's, so it is made absolute
  // first. In the state above, moving by 10 must reach 110; passed on unchanged it would reach
  // 4106.
  if (method == kSeekCurrent) {
    uint64_t here = 0;
    if (Status error = StreamTell(s, here)) return error;
    offset += static_cast<int64_t>(here);
    method = kSeekBegin;
  }
  // Written bytes are never dropped: they go out before the position moves.
  if (s.flags & kStreamWritingMode) {
    if (Status error = StreamFlush(s)) return error;
  }
  // Buffered input belongs to the old position and is dropped, so the next read refills from the
  // new one.
  s.readPos = s.limit = s.bufferStart;
  uint64_t result = 0;
  if (Status error = s.ops->seek(s, offset, method, result)) return error;
  if (position) *position = result;
  return 0;
}

Status StreamSize(ByteStream& s, uint64_t& size) {
  if (!s.ops || !s.ops->size) return status::kInvalidFunction;
  if (s.flags & kStreamFile && s.file == kNoFile) return status::kInvalidHandle;
  uint64_t medium = 0;
  if (Status error = s.ops->size(s, medium)) return error;
  if (s.flags & kStreamWritingMode) {
    uint64_t here = 0;
    // Buffered bytes may reach past the medium's end: 100 bytes stored plus 20 waiting after them
    // give 120, while 20 waiting over the middle leave 100. If the position cannot be told, the
    // medium's size stands.
    if (StreamTell(s, here) == 0 && here > medium) medium = here;
  }
  size = medium;
  return 0;
}

}  // namespace vel
