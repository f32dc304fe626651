/*
 * Fills a FileInfo from a file record or from a file on disk, and writes one to the trace. The
 * disk readers reset the output before anything can fail, and their result must be checked before
 * the values are used. Times stay 64-bit UTC FILETIME values throughout and turn into local time
 * only for the trace text.
 */
#include "items/file_info.h"

#include "containers/archive_entry.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// A failed conversion gives an all-zero time, which the trace shows as 0000-00-00 00:00:00.
// FileTimeToLocalFileTime applies the daylight-saving setting in force now, not the one of the
// date converted.
SYSTEMTIME LocalTimeOf(uint64_t fileTime) {
  FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME local{};
  SYSTEMTIME time{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) time = SYSTEMTIME{};
  return time;
}

// Index 0 is the highest 16 bits, index 3 the lowest: 0x0001000200030004 yields 1, 2, 3, 4. An
// index outside 0 to 3 would make the shift invalid.
unsigned Part(uint64_t version, int index) { return static_cast<unsigned>((version >> (48 - 16 * index)) & 0xFFFF); }

}  // namespace

FileInfo FileInfoFromRecord(const Record& file) {
  FileInfo info{};
  info.id = file.id;
  info.dataSize = Get(file, rec::file::ByteSize);
  info.creationTime = Get(file, rec::file::CreationTime);
  info.lastWriteTime = Get(file, rec::file::LastWriteTime);
  info.attributes = Get(file, rec::file::FileAttributes);
  info.productVersion = Get(file, rec::file::FileProductVersion);
  info.fileVersion = Get(file, rec::file::FileVersion);
  return info;
}

DWORD FileInfoFromDisk(const std::wstring& path, FileInfo& info) {
  info = FileInfo{};
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  return EntryHeaderFromFile(path.c_str(), info);
}

DWORD FileTimesFromDisk(const std::wstring& path, FileInfo& info) {
  info = FileInfo{};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  // data is uninitialized until this call succeeds, so the error return comes before any field is
  // read and leaves info zeroed.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return GetLastError();
  info.attributes = data.dwFileAttributes;
  // Widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
  info.creationTime = (static_cast<uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
  info.lastWriteTime =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // A 5 GiB file has high part 1 and low part 0x40000000, giving 5368709120.
  info.dataSize = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return 0;
}

void TraceFileInfo(FileInfoTrace& message, const std::wstring& path, const FileInfo& info) {
  const SYSTEMTIME created = LocalTimeOf(info.creationTime);
  const SYSTEMTIME written = LocalTimeOf(info.lastWriteTime);
  const uint64_t p = info.productVersion;
  const uint64_t f = info.fileVersion;
  TraceFormat(message, path.c_str(), Part(p, 0), Part(p, 1), Part(p, 2), Part(p, 3), Part(f, 0), Part(f, 1), Part(f, 2),
              Part(f, 3), unsigned{created.wYear}, unsigned{created.wMonth}, unsigned{created.wDay},
              unsigned{created.wHour}, unsigned{created.wMinute}, unsigned{created.wSecond}, unsigned{written.wYear},
              unsigned{written.wMonth}, unsigned{written.wDay}, unsigned{written.wHour}, unsigned{written.wMinute},
              unsigned{written.wSecond}, static_cast<unsigned long long>(info.dataSize));
}

}  // namespace vel
