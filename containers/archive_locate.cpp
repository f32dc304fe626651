/*
 * Tells from the first bytes of a file where its archive starts. LocateArchive maps that window,
 * looks for a volume tag first and then for a locator in a DOS header, which AcceptLocator checks
 * by magic, checksum and offset range.
 */
#include "containers/archive_locate.h"

#include "containers/archive_file_view.h"

namespace vel {

uint32_t LocatorChecksum(const uint8_t* fileStart) {
  uint32_t h = 0;
  // The product wraps modulo 2^32. If the last two bytes are 1 and 2 and the rest 0, h ends as 1 *
  // 65599 + 2 = 65601.
  for (size_t k = kLocatorHashedStart; k < kLocatorHashedEnd; ++k) h = h * 65599u + fileStart[k];
  return h;
}

bool AcceptLocator(const uint8_t* fileStart, size_t size, ArchiveLocator& locator) {
  if (size < kLocatorLayout.size || fileStart[0] != 'M' || fileStart[1] != 'Z') return false;
  // locator is overwritten here even when the checks below then refuse it.
  DecodeRecord(kLocatorLayout, fileStart, locator);
  return locator.magic == kLocatorMagic && locator.checksum == LocatorChecksum(fileStart) &&
         locator.archiveOffset >= kMinArchiveOffset && locator.archiveOffset <= kMaxArchiveOffset;
}

Status LocateArchive(const wchar_t* path, ArchiveKind& kind, uint64_t& offset) {
  kind = ArchiveKind::None;
  offset = 0;
  FileView file;
  if (Status error = MapFileStart(path, false, kLocateWindow, file)) return error;
  if (file.size >= kVolumeTagField.offset + 4u && IsArchiveTag(LoadU32(file.data + kVolumeTagField.offset))) {
    kind = ArchiveKind::ArchiveFile;
    return 0;
  }
  ArchiveLocator locator;
  if (AcceptLocator(file.data, file.size, locator)) {
    kind = ArchiveKind::Executable;
    offset = locator.archiveOffset;
    return 0;
  }
  return status::kBadFormat;
}

}  // namespace vel
