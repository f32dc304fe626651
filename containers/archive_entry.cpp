/*
 * Walks the entries of an archive's decoded data, each a fixed-size header followed by dataSize
 * bytes. The walk only goes forward: after NextEntry the data must be used up exactly once, by
 * skipping it, writing it out, reading it to memory, or opening a stream and closing it. Only then
 * does the reader stand at the next header. All these ways draw on the same reader, so nothing
 * else may read from it while an entry stream is open.
 */
#include "containers/archive_entry.h"

#include <algorithm>
#include <new>

#include "runtime/error.h"

namespace vel {
namespace {

// Decodes entry data: the stream ending inside an entry is a read fault.
Status ReadEntryData(ArchiveReader& reader, uint8_t* out, size_t n) {
  Status error = ReadDecoded(reader, out, n);
  return error == status::kHandleEof ? status::kReadFault : error;
}

// Compares instead of subtracting, because a 64-bit difference need not fit an int.
int CompareValues(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// The entry stream: its fill decodes the next piece of the entry's data.
struct EntrySource {
  ArchiveReader* reader;
  uint64_t size;
  // Bytes not yet decoded; what the stream's buffer holds is no longer counted here.
  uint64_t remaining;
};

// Decodes one buffer's worth or what is left of the entry. With a 4096-byte buffer, an entry of
// 10000 bytes comes as 4096, 4096 and 1808, and the next fill returns kHandleEof.
Status EntryFill(ByteStream& s) {
  auto* source = static_cast<EntrySource*>(s.context);
  size_t n = static_cast<size_t>(std::min<uint64_t>(s.bufferEnd - s.bufferStart, source->remaining));
  if (n == 0) return status::kHandleEof;
  if (Status error = ReadEntryData(*source->reader, s.bufferStart, n)) return error;
  source->remaining -= n;
  s.readPos = s.bufferStart;
  s.limit = s.bufferStart + n;
  ArchiveReader& reader = *source->reader;
  if (reader.extractProgress) reader.extractProgress(reader, kExtractProgressEvent, n);
  return 0;
}

Status EntryClose(ByteStream& s) {
  auto* source = static_cast<EntrySource*>(s.context);
  Status error = 0;
  // Unread data must still be decoded, or the next NextEntry would take it for a header. The
  // stream's buffer serves as the dump, and no progress is reported for these bytes.
  while (!error && source->remaining > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(s.bufferEnd - s.bufferStart, source->remaining));
    error = ReadEntryData(*source->reader, s.bufferStart, n);
    source->remaining -= n;
  }
  delete source;
  s.context = nullptr;
  return error;
}

Status EntrySize(ByteStream& s, uint64_t& size) {
  size = static_cast<EntrySource*>(s.context)->size;
  return 0;
}

Status EntryTell(ByteStream& s, uint64_t& position) {
  auto* source = static_cast<EntrySource*>(s.context);
  position = source->size - source->remaining;  // the stream corrects by what its buffer still holds
  return 0;
}

const StreamOps kEntryOps = {EntryClose, EntryFill, nullptr, EntrySize, EntryTell, nullptr};

}  // namespace

Status NextEntry(ArchiveReader& reader, EntryHeader& header) {
  uint8_t raw[kEntryHeaderSize];
  // The end of the stream is passed on as kHandleEof here, not turned into a read fault as it is
  // inside entry data.
  if (Status error = ReadDecoded(reader, raw, sizeof(raw))) return error;
  DecodeRecord(kEntryHeaderLayout, raw, header);
  return header.magic == kEntryMagic ? 0 : status::kInvalidData;
}

// Searches from the current header onwards, so an entry already passed is not found. On success
// the entry's data is still unread.
Status SeekEntry(ArchiveReader& reader, uint64_t id, EntryHeader& header) {
  for (;;) {
    if (Status error = NextEntry(reader, header)) return error;
    if (header.id == id) return 0;
    if (Status error = SkipEntryData(reader, header)) return error;
  }
}

Status SkipEntryData(ArchiveReader& reader, const EntryHeader& header) {
  // Allocated at the first skip and kept in the reader for later ones.
  if (!reader.scratch) {
    reader.scratch.reset(new (std::nothrow) uint8_t[kSkipChunk]);
    if (!reader.scratch) return status::kNotEnoughMemory;
  }
  for (uint64_t remaining = header.dataSize; remaining > 0;) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(kSkipChunk, remaining));
    if (Status error = ReadEntryData(reader, reader.scratch.get(), chunk)) return error;
    remaining -= chunk;
  }
  return 0;
}

Status WriteEntryData(ArchiveReader& reader, const EntryHeader& header, ByteStream& out) {
  return WriteEntryChunks(
      header.dataSize, out, [&](uint8_t* space, size_t n) { return ReadEntryData(reader, space, n); },
      [&](size_t n) {
        if (reader.extractProgress) reader.extractProgress(reader, kExtractProgressEvent, n);
      });
}

Status ReadEntryToMemory(ArchiveReader& reader, const EntryHeader& header, std::vector<uint8_t>& data) {
  data.clear();
  // Where size_t has 32 bits, the cast below would turn a size of 4294967306 into 10.
  if (header.dataSize > SIZE_MAX) return status::kNotEnoughMemory;
  try {
    data.resize(static_cast<size_t>(header.dataSize));
  } catch (const std::bad_alloc&) {
    return status::kNotEnoughMemory;
  }
  size_t produced = 0;
  Status error = ReadDecoded(reader, data.data(), data.size(), &produced);
  // After a failure, data keeps only the bytes that were really decoded.
  if (error) data.resize(produced);
  return error == status::kHandleEof ? status::kReadFault : error;
}

// Reports a total in steps of at most kDiskStreamBuffer; two and a half buffers make three calls.
void ReportExtractedBytes(ArchiveReader& reader, uint64_t bytes) {
  if (!reader.extractProgress) return;
  for (uint64_t remaining = bytes; remaining > 0;) {
    const uint64_t chunk = std::min<uint64_t>(kDiskStreamBuffer, remaining);
    reader.extractProgress(reader, kExtractProgressEvent, chunk);
    remaining -= chunk;
  }
}

Status OpenEntryStream(ArchiveReader& reader, const EntryHeader& header, StreamPtr& out) {
  out.reset();
  auto* source = new (std::nothrow) EntrySource{&reader, header.dataSize, header.dataSize};
  if (!source) return status::kNotEnoughMemory;
  Status error = CreateStream(&kEntryOps, kDiskStreamBuffer, kStreamReadable, source, out);
  // The stream owns source only once it exists; from then on EntryClose deletes it.
  if (error) delete source;
  return error;
}

// Positive when a is newer; a missing header ranks below a present one. Entries with equal
// versions and equal sizes count as the same whatever their times, but if the sizes differ, the
// later write time wins.
int CompareEntryVersions(const EntryHeader* a, const EntryHeader* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  if (int c = CompareValues(a->productVersion, b->productVersion)) return c;
  if (int c = CompareValues(a->fileVersion, b->fileVersion)) return c;
  // Both version pairs are equal by now, so testing a alone covers b. Without versions the time
  // decides even when the sizes match.
  if (a->productVersion == 0 && a->fileVersion == 0) return CompareValues(a->lastWriteTime, b->lastWriteTime);
  if (a->dataSize == b->dataSize) return 0;
  return CompareValues(a->lastWriteTime, b->lastWriteTime);
}

}  // namespace vel
