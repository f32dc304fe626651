#pragma once
// Facts about single files and the operations on them that the whole setup
// shares. Errors are Windows error codes (0 = success); deleting something that
// is already absent succeeds.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vel {

// GetFileAttributesW succeeds (false for an empty path).
bool FileExists(const std::wstring& path);

// FindFirstFileW on the path; 87 for an empty path or, unless allowed, one with
// wildcards. The data is zeroed on failure.
DWORD FindFileData(const std::wstring& path, bool allowWildcards, WIN32_FIND_DATAW& data);
// Creation, last-access and last-write times (each pointer may be null); all
// zero when the file is missing. Returns whether it was found.
bool FileTimes(const std::wstring& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// The 64-bit size, or 0 when the file is missing.
uint64_t FileSize(const std::wstring& path);

// Opens the path with the access (folders too: backup semantics), sharing
// everything, and closes it again.
DWORD TestOpen(const std::wstring& path, DWORD access);
// Removes the read-only and system attributes; true on success.
bool MakeWritable(const std::wstring& path);
// Makes the file writable and deletes it; a missing file or path (2, 3) is 0.
DWORD DeleteFileChecked(const std::wstring& path);

inline constexpr uint64_t kCopyWholeFile = UINT64_MAX;
inline constexpr size_t kCopyChunk = 64 * 1024;
// Copies at most maxBytes of the source's data into a new target that carries
// the source's attributes and last-write time. Whatever fails, a target this
// call created is deleted again, and *copied is 0.
DWORD CopyFileData(const std::wstring& source, const std::wstring& target, uint64_t maxBytes, uint64_t* copied);

}  // namespace vel
