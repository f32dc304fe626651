// The file-system side of archive entries on Windows: a file becomes an
// entry (its facts and version from the system) and an entry becomes a file
// (with its time and attributes). Only the setup and its tests use them.
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "containers/archive_entry.h"
#include "containers/archive_writer.h"
#include "runtime/byte_stream_win.h"
#include "runtime/error.h"
#include "runtime/version_info.h"

namespace vel {
namespace {

FILETIME ToFileTime(uint64_t value) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(value);
  t.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return t;
}

uint64_t FromFileTime(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The file an entry is extracted to, created anew (onlyNew: never over an
// existing file, 80 then).
Status CreateEntryFile(const wchar_t* path, bool onlyNew, StreamPtr& out) {
  Status error = OpenFileStream(path, GENERIC_WRITE, 0, onlyNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, out);
  if (error == status::kAccessDenied && !onlyNew) {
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
  return error;
}

// After the data was written (error: how that went): the header's last-write
// time and attributes; a failure deletes the partial file.
Status FinishEntryFile(const EntryHeader& header, const wchar_t* path, StreamPtr& out, Status error) {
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

}  // namespace

Status ExtractEntry(ArchiveReader& reader, const EntryHeader& header, const wchar_t* path) {
  StreamPtr out;
  if (Status error = CreateEntryFile(path, false, out)) {
    // The data is passed over, so that the reader stays at the next entry.
    SkipEntryData(reader, header);
    return error;
  }
  return FinishEntryFile(header, path, out, WriteEntryData(reader, header, *out));
}

Status ExtractEntryFromMemory(const EntryHeader& header, const std::vector<uint8_t>& data, Status readError,
                              const wchar_t* path, bool onlyNew, uint64_t& progressed) {
  progressed = 0;
  StreamPtr out;
  if (Status error = CreateEntryFile(path, onlyNew, out)) return error;
  size_t taken = 0;
  Status error = WriteEntryChunks(
      header.dataSize, *out,
      [&](uint8_t* space, size_t n) {
        // The chunk that the decoding failed in is not written, as when it is extracted straight.
        if (data.size() - taken < n) return readError ? readError : status::kReadFault;
        std::copy_n(data.data() + taken, n, space);
        taken += n;
        return Status{0};
      },
      [&](size_t n) { progressed += n; });
  return FinishEntryFile(header, path, out, error);
}

Status EntryHeaderFromFile(const wchar_t* path, EntryHeader& header) {
  header = EntryHeader{};
  header.magic = kEntryMagic;
  header.attributes = kNoAttributes;
  if (!path || !*path || wcspbrk(path, L"*?")) return status::kInvalidParameter;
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

Status AddArchiveFile(ArchiveWriter& w, uint64_t id, const wchar_t* path) {
  EntryHeader header;
  if (Status error = EntryHeaderFromFile(path, header)) return error;
  header.id = id;
  StreamPtr in;
  if (Status error = OpenFileStream(path, FileMode::kRead, in)) return error;
  return AddArchiveStream(w, header, *in);
}

}  // namespace vel
