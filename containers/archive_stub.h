#pragma once
// The executable part of a setup program that carries an appended archive:
// stamping the locator when the archive is appended, and restoring the
// executable as it was before (the cached setup program is such a copy).
#include <cstddef>
#include <cstdint>

#include "runtime/status.h"

namespace vel {

// Where the PE fields that the locator saves stand in a file image.
struct PeSavedFields {
  size_t checkSum;           // offset of the optional header's CheckSum
  size_t securityDirectory;  // offset of the security directory (offset, size)
};
// 11 unless the image has "MZ", a PE header inside size and a PE32 or PE32+
// optional header that holds the security directory.
Status FindPeSavedFields(const uint8_t* image, size_t size, PeSavedFields& fields);

// For an executable image of stubLength bytes (with its own certificate table,
// if any, at its end): saves its checksum and certificate table entry in the
// locator with the archive offset stubLength, then clears the checksum and the
// security directory, since the file no longer ends with that table (a signer
// adds the table of the whole file). 11 when the image is not such an
// executable, its locator bytes are in use, its certificate table does not end
// the file, or stubLength lies outside [16384, 0x10000000].
Status StampArchiveLocator(uint8_t* image, size_t stubLength);

// For a copy of a setup program cut at the archive offset: puts the saved
// checksum and certificate table entry back and clears the locator. 11 unless
// the file has "MZ", the locator magic and an archive offset equal to its
// size; 23 for a wrong locator checksum; 11 for an unknown optional header.
Status RestoreStub(const wchar_t* path);

}  // namespace vel
