#pragma once
// The headers of a PE image (a Windows program or library) read from the
// bytes at the start of its file: the DOS and NT headers, the section table
// and the data directories. Every offset and count is checked against the
// bytes given and the size of the file, since the builder reads files that a
// vendor hands it; anything inconsistent is refused, never followed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

inline constexpr uint16_t kPeMachineAmd64 = 0x8664;
inline constexpr uint16_t kPeMagic32 = 0x10B;   // PE32 optional header
inline constexpr uint16_t kPeMagic64 = 0x20B;   // PE32+ optional header
inline constexpr uint16_t kPeFileDll = 0x2000;  // file header characteristics: a library
inline constexpr uint32_t kPeSectionInitializedData = 0x00000040;
inline constexpr uint32_t kPeSectionDiscardable = 0x02000000;
inline constexpr uint32_t kPeSectionRead = 0x40000000;
inline constexpr size_t kPeMaxSections = 96;
inline constexpr size_t kPeSectionHeaderSize = 40;

// Indexes of the data directories this code uses.
inline constexpr size_t kPeExportDirectory = 0;
inline constexpr size_t kPeResourceDirectory = 2;
inline constexpr size_t kPeSecurityDirectory = 4;  // a file offset, not an address
inline constexpr size_t kPeRelocationDirectory = 5;
inline constexpr size_t kPeDebugDirectory = 6;

struct PeSection {
  uint8_t name[8] = {};
  uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0, characteristics = 0;
  // The addresses the section spans in memory.
  uint32_t Extent() const { return virtualSize ? virtualSize : rawSize; }
};

struct PeDirectory {
  uint32_t address = 0, size = 0;
};

struct PeHeaders {
  uint64_t fileSize = 0;
  size_t fileHeader = 0;      // the COFF file header, after "PE\0\0"
  size_t optionalHeader = 0;  // the optional header
  uint16_t machine = 0, characteristics = 0, magic = 0;
  uint32_t symbolTable = 0;   // file offset of the COFF symbol table, 0 for none
  uint32_t sectionAlignment = 0, fileAlignment = 0, sizeOfImage = 0, sizeOfHeaders = 0;
  size_t sectionTable = 0;    // file offset of the first section header
  size_t directoryTable = 0;  // file offset of the first data directory
  std::vector<PeSection> sections;
  std::vector<PeDirectory> directories;  // at most 16

  size_t CheckSumOffset() const { return optionalHeader + 64; }
  size_t SizeOfImageOffset() const { return optionalHeader + 56; }
  size_t SizeOfInitializedDataOffset() const { return optionalHeader + 8; }
  size_t DirectoryOffset(size_t index) const { return directoryTable + index * 8; }
  size_t SectionOffset(size_t index) const { return sectionTable + index * kPeSectionHeaderSize; }
  PeDirectory Directory(size_t index) const { return index < directories.size() ? directories[index] : PeDirectory{}; }
};

// Reads the headers from head (the file's first headSize bytes; the headers
// and the section table must lie in them) of a file of fileSize bytes.
// kBadExeFormat: not a PE image (no "MZ" or "PE\0\0", an unknown optional
// header, bad alignments, too many sections); kInvalidData: a header, the
// section table or a section's data outside the file, or an address range
// that overflows.
Status ParsePeHeaders(const uint8_t* head, size_t headSize, uint64_t fileSize, PeHeaders& out);

// The index of the section whose data in the file holds [rva, rva + length),
// with the file offset of rva; false when no section's file data holds all of it.
bool PeRvaToOffset(const PeHeaders& headers, uint32_t rva, uint32_t length, uint64_t& offset, size_t* section = nullptr);

// The PE checksum of a file image whose checksum field is at checkSumOffset:
// the 16-bit one's complement sum of the file with the field's value taken
// out, plus the file's length (what the loader and the signing tools check).
uint32_t PeChecksum(const uint8_t* data, size_t size, size_t checkSumOffset);

// Little-endian fields at an offset the caller has checked.
inline uint16_t PeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t PeU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void PePut16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PePut32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace vel::builder
