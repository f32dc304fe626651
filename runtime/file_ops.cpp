/*
 * Queries, tests, deletes and copies single files by path. FindFileData and Attributes clear their
 * results on failure, so FileSize and FileTimes can hand on what Attributes left without checking
 * it first. DeleteFileChecked falls back on MakeWritable when a deletion is refused, and
 * CopyFileData calls DeleteFileChecked to take back a target it could not finish.
 */
#include "runtime/file_ops.h"

#include <algorithm>
#include <memory>

#include "runtime/file_io.h"
#include "runtime/handles.h"
#include "runtime/path_sanitize.h"

namespace vel {
namespace {

// The attributes that CreateFileW can give a new file.
constexpr DWORD kCreatableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsAbsence(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool Attributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  data = {};
  if (path.empty()) return false;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return true;
  data = {};
  return false;
}

}  // namespace

bool FileExists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD FindFileData(const std::wstring& path, bool allowWildcards, WIN32_FIND_DATAW& data) {
  data = {};
  // FindFirstFileW would take a wildcard as a pattern and could return another file's data, so
  // such a path is refused before the call.
  if (path.empty() || (!allowWildcards && ContainsWildcard(path))) return ERROR_INVALID_PARAMETER;
  UniqueFindHandle find(FindFirstFileW(path.c_str(), &data));
  if (find) return 0;
  DWORD error = GetLastError();
  data = {};
  return error;
}

bool FileTimes(const std::wstring& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  bool found = Attributes(path, data);
  if (creation) *creation = data.ftCreationTime;
  if (lastAccess) *lastAccess = data.ftLastAccessTime;
  if (lastWrite) *lastWrite = data.ftLastWriteTime;
  return found;
}

uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  Attributes(path, data);
  // A high part of 1 and a low part of 5 give 4294967296 + 5 = 4294967301. The cast comes first
  // because a 32-bit value cannot be shifted by 32.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

DWORD TestOpen(const std::wstring& path, DWORD access) {
  UniqueHandle handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return handle ? 0 : GetLastError();
}

bool MakeWritable(const std::wstring& path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  constexpr DWORD kLocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
  if (!(attributes & kLocking)) return true;
  attributes &= ~kLocking;
  // Read-only plus archive (0x21) becomes archive (0x20); read-only alone leaves 0, and
  // FILE_ATTRIBUTE_NORMAL is the value that stands for no attributes.
  return SetFileAttributesW(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

DWORD DeleteFileChecked(const std::wstring& path) {
  // Deleted first and made writable only when refused: a probe of a missing
  // name costs a read of the whole folder under Wine.
  if (DeleteFileW(path.c_str())) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && MakeWritable(path)) {
    if (DeleteFileW(path.c_str())) return 0;
    error = GetLastError();
  }
  // A file that vanished between the two attempts counts as deleted too.
  return IsAbsence(error) ? 0 : error;
}

DWORD CopyFileData(const std::wstring& source, const std::wstring& target, uint64_t maxBytes, uint64_t* copied) {
  if (copied) *copied = 0;
  // Sharing for reading only keeps writers out during the copy. It also makes the open of the
  // target fail, before anything is truncated, when both paths name the same file.
  UniqueHandle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(in.get(), &info)) return GetLastError();
  DWORD attributes = info.dwFileAttributes & kCreatableAttributes;
  UniqueHandle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return GetLastError();

  auto chunk = std::make_unique<uint8_t[]>(kCopyChunk);
  uint64_t total = 0;
  DWORD error = 0;
  while (total < maxBytes) {
    // With a maxBytes of 100000 the chunks are 65536 and 34464 bytes; the minimum never exceeds
    // kCopyChunk, so the cast loses nothing.
    DWORD want = static_cast<DWORD>(std::min<uint64_t>(kCopyChunk, maxBytes - total));
    DWORD got = 0;
    if (!ReadFile(in.get(), chunk.get(), want, &got, nullptr)) {
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    if ((error = WriteFileFully(out.get(), chunk.get(), got)) != 0) break;
    total += got;
  }
  // Set after the last write, since a later write would renew the time.
  if (!error && !SetFileTime(out.get(), nullptr, nullptr, &info.ftLastWriteTime)) error = GetLastError();
  // Closed by hand so that an error reported at closing counts, and before the deletion, which the
  // handle's share mode of 0 would block.
  HANDLE written = out.release();
  if (!CloseHandle(written) && !error) error = GetLastError();
  if (error) {
    DeleteFileChecked(target);
    return error;
  }
  if (copied) *copied = total;
  return 0;
}

}  // namespace vel
