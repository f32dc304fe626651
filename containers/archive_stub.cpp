/*
 * Moves two PE header fields, the checksum and the security directory entry, into a locator record
 * near the start of the image, and back again. Stamping works on a buffer in memory and zeroes
 * both fields once they are saved; restoring checks the locator and then edits the mapped file in
 * place. Both directions find the fields with the same walk through the headers, so they agree on
 * the offsets.
 */
#include "containers/archive_stub.h"

#include <cstring>

#include "containers/archive_file_view.h"
#include "containers/archive_layout.h"
#include "containers/archive_locate.h"

namespace vel {

Status FindPeSavedFields(const uint8_t* image, size_t size, PeSavedFields& fields) {
  if (size < kDosNewHeaderOffset + 4 || image[0] != 'M' || image[1] != 'Z') return status::kBadFormat;
  // Offsets are kept in 64 bits, so a header offset near 0xFFFFFFFF cannot wrap round and pass the
  // size checks below.
  uint64_t pe = LoadU32(image + kDosNewHeaderOffset);
  uint64_t optional = pe + kPeSignatureSize + kPeFileHeaderSize;
  if (optional + 2 > size || std::memcmp(image + pe, "PE\0\0", 4) != 0) return status::kBadFormat;
  uint16_t optionalSize = LoadU16(image + pe + kPeSignatureSize + 16);  // SizeOfOptionalHeader
  uint16_t magic = LoadU16(image + optional + kPeOptionalMagicOffset);
  size_t directory = magic == kPe32Magic ? kPe32SecurityDirectoryOffset
                     : magic == kPe64Magic ? kPe64SecurityDirectoryOffset : 0;
  if (directory == 0 || directory + 8 > optionalSize || optional + directory + 8 > size) return status::kBadFormat;
  // NumberOfRvaAndSizes stands just before the first data directory.
  size_t directoryCount = LoadU32(image + optional + directory - 4 * 8 - 4);
  if (directoryCount <= kPeSecurityDirectoryIndex) return status::kBadFormat;
  fields.checkSum = static_cast<size_t>(optional + kPeCheckSumOffset);
  fields.securityDirectory = static_cast<size_t>(optional + directory);
  return 0;
}

Status StampArchiveLocator(uint8_t* image, size_t stubLength) {
  if (stubLength < kMinArchiveOffset || stubLength > kMaxArchiveOffset) return status::kBadFormat;
  PeSavedFields fields;
  if (Status error = FindPeSavedFields(image, stubLength, fields)) return error;
  // Bytes in use here would be lost, since RestoreStub puts zeros back rather than earlier
  // content.
  for (size_t k = kLocatorStart; k < kLocatorEnd; ++k)
    if (image[k] != 0) return status::kBadFormat;
  ArchiveLocator locator{};
  locator.magic = kLocatorMagic;
  locator.savedCheckSum = LoadU32(image + fields.checkSum);
  locator.certificateOffset = LoadU32(image + fields.securityDirectory);
  locator.certificateSize = LoadU32(image + fields.securityDirectory + 4);
  locator.archiveOffset = static_cast<uint32_t>(stubLength);
  if (locator.certificateSize != 0 &&
      static_cast<uint64_t>(locator.certificateOffset) + locator.certificateSize != stubLength)
    return status::kBadFormat;
  EncodeRecord(kLocatorLayout, locator, image);
  // Must follow EncodeRecord, because the checksum is taken from the encoded bytes in the image.
  StoreU32(image + kLocatorHashedEnd, LocatorChecksum(image));
  StoreU32(image + fields.checkSum, 0);
  std::memset(image + fields.securityDirectory, 0, 8);
  return 0;
}

Status RestoreStub(const wchar_t* path) {
  FileView file;
  if (Status error = MapFileStart(path, true, 0, file)) return error;
  if (file.size < kLocatorLayout.size || file.data[0] != 'M' || file.data[1] != 'Z') return status::kBadFormat;
  ArchiveLocator locator;
  DecodeRecord(kLocatorLayout, file.data, locator);
  // The file must end exactly where the archive began: with an archiveOffset of 20000, a file of
  // 20001 bytes is refused.
  if (locator.magic != kLocatorMagic || locator.archiveOffset != file.fileSize) return status::kBadFormat;
  if (locator.checksum != LocatorChecksum(file.data)) return status::kCrc;
  PeSavedFields fields;
  if (Status error = FindPeSavedFields(file.data, file.size, fields)) return error;
  StoreU32(file.data + fields.checkSum, locator.savedCheckSum);
  StoreU32(file.data + fields.securityDirectory, locator.certificateOffset);
  StoreU32(file.data + fields.securityDirectory + 4, locator.certificateSize);
  std::memset(file.data + kLocatorStart, 0, kLocatorEnd - kLocatorStart);
  return FlushFileView(file);
}

}  // namespace vel
