#pragma once
// The archive writer of the package builder: entries go through one
// compressed stream of the chosen format, optionally enciphered with a
// password, into one or more volumes. The first volume is the given file, or
// is appended to a copy of a setup executable (with the locator stamped into
// its DOS header); following volumes are "Disk%04u.vez" files beside it,
// numbered from 2. Every volume gets its digest when it is complete.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/archive_layout.h"
#include "runtime/byte_stream.h"
#include "runtime/status.h"

namespace vel {

struct ArchiveWriterOptions {
  uint32_t formatTag = kTagLzma2;     // kTagZlib, kTagLzma or kTagLzma2
  uint32_t level = 6;                 // zlib level or LZMA preset, 0 to 9
  uint32_t dictionarySize = 0;        // LZMA formats; 0 for the preset's
  uint32_t threads = 0;               // LZMA2's compressing threads; 0 for as many as the machine allows
  const wchar_t* path = nullptr;      // the first volume (the executable to write when stubPath is set)
  const wchar_t* stubPath = nullptr;  // the setup executable to carry the archive, or null
  uint64_t volumeSizeLimit = 0;       // bytes per volume counted from its header; 0 for one volume
  uint8_t packageCode[16] = {};       // carried by every volume
  uint64_t setValue = 0;              // archive set value
  // The password as the setup will key it (8-bit text in the ANSI code page),
  // 1 to 255 bytes; null for none. Only a scrambled copy is kept.
  const uint8_t* password = nullptr;
  size_t passwordLength = 0;
  bool maskPassword = false;  // ask the user to type it masked
};

struct ArchiveWriter;
// Destroying a writer that was not finished deletes the files it wrote.
struct ArchiveWriterDeleter {
  void operator()(ArchiveWriter* writer) const;
};
using ArchiveWriterPtr = std::unique_ptr<ArchiveWriter, ArchiveWriterDeleter>;

// Creates the first volume (with a stub: copies and stamps the executable;
// 11 when it cannot carry an archive). 87 for bad options, 618 for an unknown
// format tag.
Status CreateArchiveWriter(const ArchiveWriterOptions& options, ArchiveWriterPtr& out);

// An entry: its header (magic and zero field are set here; dataSize counts
// the bytes that must follow), then exactly dataSize bytes, then the end
// (87 when the bytes do not add up).
Status BeginArchiveEntry(ArchiveWriter& writer, const EntryHeader& header);
Status WriteArchiveEntry(ArchiveWriter& writer, const void* data, size_t count);
Status EndArchiveEntry(ArchiveWriter& writer);
// The three above for a block in memory.
Status AddArchiveData(ArchiveWriter& writer, const EntryHeader& header, const void* data, size_t count);
// An entry whose header.dataSize bytes are read from a stream; a stream that
// ends first fails the writer with the stream's error.
Status AddArchiveStream(ArchiveWriter& writer, const EntryHeader& header, ByteStream& in);
#ifdef _WIN32
// A file as entry id: header from EntryHeaderFromFile, data read through a
// file stream (archive_entry_file.cpp).
Status AddArchiveFile(ArchiveWriter& writer, uint64_t id, const wchar_t* path);
#endif
// Bytes into the decompressed stream as they stand, outside any entry
// (entries copied whole, headers included, from another archive).
Status WriteArchiveRaw(ArchiveWriter& writer, const void* data, size_t count);

// Ends the stream, completes and digests the last volume (an executable's
// archive is padded to a multiple of 8 bytes) and lists the volume files.
// The first error of any earlier call is returned again here.
Status FinishArchiveWriter(ArchiveWriter& writer, std::vector<std::wstring>* volumePaths = nullptr);

// The path of volume index (0-based) for a first volume at firstPath.
std::wstring ArchiveVolumePath(const std::wstring& firstPath, uint32_t index);

}  // namespace vel
