#pragma once
// What a file on disk is, as the database and the archive entry headers
// record it, and how the platform gives it: a folder listing or the facts of
// one path. Times are counts of 100 ns since 1601-01-01 UTC (the Windows file
// time) on every platform; attributes are Windows file attribute bits.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

inline constexpr uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr uint32_t kFileAttributeHidden = 0x2;
inline constexpr uint32_t kFileAttributeSystem = 0x4;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeArchive = 0x20;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

// The file time of the Unix epoch, and ticks per second.
inline constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;
inline constexpr uint64_t kTicksPerSecond = 10000000ull;

struct FileFacts {
  uint64_t size = 0;
  uint64_t creationTime = 0;
  uint64_t lastWriteTime = 0;
  uint32_t attributes = 0;
  uint64_t productVersion = 0;  // dwProductVersionMS in the high half; 0 without a version resource
  uint64_t fileVersion = 0;
};

struct ListedEntry {
  std::wstring name;
  bool folder = false;
  FileFacts facts;  // size, times and attributes
};

// The entries of a folder ("." and ".." left out), in the order the system
// gives them (callers sort). A folder that cannot be listed gives none. On
// POSIX a name that is not UTF-8 text fails with kNoUnicodeTranslation (the
// package could not name that file), badName telling it as far as it decodes.
Status ListFolder(const std::wstring& folder, std::vector<ListedEntry>& entries, std::wstring& badName);

// Size, times and attributes of a path (a file or a folder: attributes say
// which); the Windows code of the failure, such as kFileNotFound.
Status ReadPathFacts(const std::wstring& path, FileFacts& facts);

// A POSIX time (seconds since 1970, and nanoseconds 0 to 999999999 within the
// second) as a file time; a time before 1601 gives 0.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);

}  // namespace vel::builder
