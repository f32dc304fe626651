#include "containers/archive_entry.h"

#include <algorithm>
#include <new>

#include "runtime/byte_stream_win.h"
#include "runtime/error.h"
#include "runtime/version_info.h"

namespace vel {
namespace {

// Decodes entry data: the stream ending inside an entry is a read fault.
DWORD ReadEntryData(ArchiveReader& reader, uint8_t* out, size_t n) {
  DWORD error = ReadDecoded(reader, out, n);
  return error == ERROR_HANDLE_EOF ? static_cast<DWORD>(ERROR_READ_FAULT) : error;
}

FILETIME ToFileTime(uint64_t value) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(value);
  t.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return t;
}

uint64_t FromFileTime(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

int CompareValues(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

DWORD WriteEntryToStream(ArchiveReader& reader, const EntryHeader& header, ByteStream& out) {
  uint64_t remaining = header.dataSize;
  while (remaining > 0) {
    if (StreamWriteSpaceSize(out) == 0) {
      if (DWORD error = StreamFlush(out)) return error;
    }
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(StreamWriteSpaceSize(out), remaining));
    if (DWORD error = ReadEntryData(reader, StreamWriteSpace(out), chunk)) return error;
    StreamCommit(out, chunk);
    remaining -= chunk;
    if (reader.extractProgress) reader.extractProgress(reader, kExtractProgressEvent, chunk);
  }
  return StreamFlush(out);
}

// The entry stream: its fill decodes the next piece of the entry's data.
struct EntrySource {
  ArchiveReader* reader;
  uint64_t size;
  uint64_t remaining;
};

DWORD EntryFill(ByteStream& s) {
  auto* source = static_cast<EntrySource*>(s.context);
  size_t n = static_cast<size_t>(std::min<uint64_t>(s.bufferEnd - s.bufferStart, source->remaining));
  if (n == 0) return ERROR_HANDLE_EOF;
  if (DWORD error = ReadEntryData(*source->reader, s.bufferStart, n)) return error;
  source->remaining -= n;
  s.readPos = s.bufferStart;
  s.limit = s.bufferStart + n;
  ArchiveReader& reader = *source->reader;
  if (reader.extractProgress) reader.extractProgress(reader, kExtractProgressEvent, n);
  return 0;
}

DWORD EntryClose(ByteStream& s) {
  auto* source = static_cast<EntrySource*>(s.context);
  DWORD error = 0;
  while (!error && source->remaining > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(s.bufferEnd - s.bufferStart, source->remaining));
    error = ReadEntryData(*source->reader, s.bufferStart, n);
    source->remaining -= n;
  }
  delete source;
  s.context = nullptr;
  return error;
}

DWORD EntrySize(ByteStream& s, uint64_t& size) {
  size = static_cast<EntrySource*>(s.context)->size;
  return 0;
}

DWORD EntryTell(ByteStream& s, uint64_t& position) {
  auto* source = static_cast<EntrySource*>(s.context);
  position = source->size - source->remaining;  // the stream corrects by what its buffer still holds
  return 0;
}

const StreamOps kEntryOps = {EntryClose, EntryFill, nullptr, EntrySize, EntryTell, nullptr};

}  // namespace

DWORD NextEntry(ArchiveReader& reader, EntryHeader& header) {
  uint8_t raw[kEntryHeaderSize];
  if (DWORD error = ReadDecoded(reader, raw, sizeof(raw))) return error;
  DecodeRecord(kEntryHeaderLayout, raw, header);
  return header.magic == kEntryMagic ? 0 : static_cast<DWORD>(ERROR_INVALID_DATA);
}

DWORD SeekEntry(ArchiveReader& reader, uint64_t id, EntryHeader& header) {
  for (;;) {
    if (DWORD error = NextEntry(reader, header)) return error;
    if (header.id == id) return 0;
    if (DWORD error = SkipEntryData(reader, header)) return error;
  }
}

DWORD SkipEntryData(ArchiveReader& reader, const EntryHeader& header) {
  if (!reader.scratch) {
    reader.scratch.reset(new (std::nothrow) uint8_t[kSkipChunk]);
    if (!reader.scratch) return ERROR_NOT_ENOUGH_MEMORY;
  }
  for (uint64_t remaining = header.dataSize; remaining > 0;) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(kSkipChunk, remaining));
    if (DWORD error = ReadEntryData(reader, reader.scratch.get(), chunk)) return error;
    remaining -= chunk;
  }
  return 0;
}

DWORD ExtractEntry(ArchiveReader& reader, const EntryHeader& header, const wchar_t* path) {
  StreamPtr out;
  DWORD error = OpenFileStream(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, out);
  if (error == ERROR_ACCESS_DENIED) {
    // A read-only or system file in the way loses those attributes and is
    // written again. Not asked before the first try: under Wine a
    // probe of a missing name reads the whole folder.
    const DWORD existing = GetFileAttributesW(path);
    constexpr DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & kInTheWay)) {
      SetFileAttributesW(path, existing & ~kInTheWay);
      error = OpenFileStream(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, out);
    }
  }
  if (error) {
    // The data is passed over, so that the reader stays at the next entry.
    SkipEntryData(reader, header);
    return error;
  }
  error = WriteEntryToStream(reader, header, *out);
  if (!error) {
    FILETIME written = ToFileTime(header.lastWriteTime);
    if (!SetFileTime(StreamHandle(*out), nullptr, nullptr, &written)) error = GetLastError();
  }
  error = FirstError(error, CloseStream(out));
  if (!error && header.attributes != kNoAttributes) {
    DWORD attributes = header.attributes & kSettableAttributes;
    if (!attributes) attributes = FILE_ATTRIBUTE_NORMAL;
    // A new file already carries the archive attribute; asking again costs a round trip under Wine.
    if (GetFileAttributesW(path) != attributes && !SetFileAttributesW(path, attributes)) error = GetLastError();
  }
  if (error) DeleteFileW(path);
  return error;
}

DWORD OpenEntryStream(ArchiveReader& reader, const EntryHeader& header, StreamPtr& out) {
  out.reset();
  auto* source = new (std::nothrow) EntrySource{&reader, header.dataSize, header.dataSize};
  if (!source) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD error = CreateStream(&kEntryOps, kDiskStreamBuffer, kStreamReadable, source, out);
  if (error) delete source;
  return error;
}

int CompareEntryVersions(const EntryHeader* a, const EntryHeader* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  if (int c = CompareValues(a->productVersion, b->productVersion)) return c;
  if (int c = CompareValues(a->fileVersion, b->fileVersion)) return c;
  if (a->productVersion == 0 && a->fileVersion == 0) return CompareValues(a->lastWriteTime, b->lastWriteTime);
  if (a->dataSize == b->dataSize) return 0;
  return CompareValues(a->lastWriteTime, b->lastWriteTime);
}

DWORD EntryHeaderFromFile(const wchar_t* path, EntryHeader& header) {
  header = EntryHeader{};
  header.magic = kEntryMagic;
  header.attributes = kNoAttributes;
  if (!path || !*path || wcspbrk(path, L"*?")) return ERROR_INVALID_PARAMETER;
  // The same facts as the file's directory entry, read without a directory search.
  WIN32_FILE_ATTRIBUTE_DATA found;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &found)) return GetLastError();
  header.attributes = found.dwFileAttributes;
  header.creationTime = FromFileTime(found.ftCreationTime);
  header.lastWriteTime = FromFileTime(found.ftLastWriteTime);
  header.dataSize = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  VS_FIXEDFILEINFO version = FileFixedVersion(path);
  header.productVersion = (static_cast<uint64_t>(version.dwProductVersionMS) << 32) | version.dwProductVersionLS;
  header.fileVersion = (static_cast<uint64_t>(version.dwFileVersionMS) << 32) | version.dwFileVersionLS;
  return 0;
}

}  // namespace vel
