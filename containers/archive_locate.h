#pragma once
// Finding the archive in a file: a volume file starts with its header, an
// executable carries an appended archive named by the locator in its DOS
// header.
#include <cstdint>

#include "containers/archive_layout.h"
#include "runtime/status.h"

namespace vel {

enum class ArchiveKind : int {
  None = 0,          // reported as 11
  ArchiveFile = 1,   // the archive starts at offset 0
  Executable = 2,    // the archive starts at the locator's offset
};

// sdbm hash of the locator's bytes 40 to 55 (h = h * 65599 + byte).
uint32_t LocatorChecksum(const uint8_t* fileStart);
// The locator of a DOS header of at least 60 bytes, when its magic and checksum
// are right and its archive offset lies in [16384, 0x10000000]; false otherwise.
bool AcceptLocator(const uint8_t* fileStart, size_t size, ArchiveLocator& locator);

// Looks at the first 4096 bytes of the file. Kind None gives 11; mapping
// failures are returned as they are.
Status LocateArchive(const wchar_t* path, ArchiveKind& kind, uint64_t& offset);

}  // namespace vel
