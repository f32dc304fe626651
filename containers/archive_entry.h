#pragma once
// The entries of an open archive, read strictly forward: entry headers, their
// data (skipped, extracted to a file or read through a stream), and the
// comparison of entry headers by version and time.
#include <algorithm>
#include <cstdint>
#include <vector>
#include <vector>

#include "containers/archive_layout.h"
#include "containers/archive_reader.h"
#include "runtime/byte_stream.h"
#include "runtime/status.h"

namespace vel {

inline constexpr size_t kSkipChunk = 64 * 1024;

// The next 64 bytes of decoded data as an entry header; 13 when the magic is
// not "vzf3", 38 after the last entry.
Status NextEntry(ArchiveReader& reader, EntryHeader& header);
// Reads headers, skipping each entry's data, up to the one with this id. Only
// forward: an id behind the position or missing ends in 38.
Status SeekEntry(ArchiveReader& reader, uint64_t id, EntryHeader& header);
// Reads and discards the entry's data; 30 when the stream ends before it does.
Status SkipEntryData(ArchiveReader& reader, const EntryHeader& header);
// Writes the entry's data to a stream through its buffer, calling the
// extraction progress after each chunk, and flushes it; 30 when the archive
// stream ends before the data does.
Status WriteEntryData(ArchiveReader& reader, const EntryHeader& header, ByteStream& out);

// Writes size bytes in the chunks of the stream's buffer, as WriteEntryData
// does: next(space, n) fills each chunk, counted(n) is told of each chunk
// committed; then flushes.
template <class Next, class Counted>
Status WriteEntryChunks(uint64_t size, ByteStream& out, Next&& next, Counted&& counted) {
  for (uint64_t remaining = size; remaining > 0;) {
    if (StreamWriteSpaceSize(out) == 0) {
      if (Status error = StreamFlush(out)) return error;
    }
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(StreamWriteSpaceSize(out), remaining));
    if (Status error = next(StreamWriteSpace(out), chunk)) return error;
    StreamCommit(out, chunk);
    remaining -= chunk;
    counted(chunk);
  }
  return StreamFlush(out);
}

// The entry's data decoded into data, for a writer on another thread. On a
// failure (30 when the stream ends first) data keeps what was decoded.
Status ReadEntryToMemory(ArchiveReader& reader, const EntryHeader& header, std::vector<uint8_t>& data);
// Tells the reader's extraction progress of bytes extracted, in the chunks
// that ExtractEntry reports them in.
void ReportExtractedBytes(ArchiveReader& reader, uint64_t bytes);
#ifdef _WIN32
// Windows only (archive_entry_file.cpp): writes the entry's data to path (replacing a read-only or system file),
// through the file stream's buffer, calling the extraction progress after each
// chunk; then sets the last-write time and the attributes of the header. 30
// when the stream ends before the data does. A failed extraction deletes the
// partial file.
Status ExtractEntry(ArchiveReader& reader, const EntryHeader& header, const wchar_t* path);
// Writes the entry's data that ReadEntryToMemory gave (its error readError) to
// path exactly as ExtractEntry would: the same file, time, attributes and
// failures; progressed receives the bytes that ExtractEntry would have told
// the extraction progress. onlyNew: an existing file at path is left as it
// is (80, nothing written). Touches no reader: safe on any thread.
Status ExtractEntryFromMemory(const EntryHeader& header, const std::vector<uint8_t>& data, Status readError,
                              const wchar_t* path, bool onlyNew, uint64_t& progressed);
#endif


// The entry's data as a readable stream (size: the data size). Reads past the
// data end with 38. Closing it skips what was not read, so the reader stands
// at the next entry; close it before the reader.
Status OpenEntryStream(ArchiveReader& reader, const EntryHeader& header, StreamPtr& out);

// -1, 0 or 1: null first; then product version, file version; with no
// versions by last-write time; with versions equal sizes are equal and
// different sizes go by last-write time.
int CompareEntryVersions(const EntryHeader* a, const EntryHeader* b);

#ifdef _WIN32
// Windows only (archive_entry_file.cpp): an entry header for a file: size, times and attributes from FindFirstFileW,
// versions from its fixed version information (0 without). On failure the id
// is 0 and the attributes 0xFFFFFFFF, and the error is returned; a path with
// wildcards gives 87.
Status EntryHeaderFromFile(const wchar_t* path, EntryHeader& header);
#endif

}  // namespace vel
