/*
 * Turns the leading bytes of a PE file into a PeHeaders and answers questions from it.
 * ParsePeHeaders checks the signatures, then ParseOptionalHeader and ParseSections run in that
 * order, because the section table starts where the optional header ends. PeRvaToOffset relies on
 * a successful parse, while PeChecksum needs only the raw bytes.
 */
#include "builder/pe_image.h"

#include <cstring>

namespace vel::builder {
namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kMaxDirectories = 16;

// v & (v - 1) clears the lowest set bit, so a power of two leaves nothing: 0x1000 & 0x0FFF is 0,
// but 0x1800 & 0x17FF is 0x1000.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The COFF file header and the optional header's fields before the directories.
Status ParseOptionalHeader(const uint8_t* head, size_t headSize, PeHeaders& out, uint16_t optionalSize) {
  const uint8_t* f = head + out.fileHeader;
  out.machine = PeU16(f);
  out.symbolTable = PeU32(f + 8);
  out.characteristics = PeU16(f + 18);
  out.optionalHeader = out.fileHeader + kFileHeaderSize;
  if (optionalSize < 2 || out.optionalHeader + optionalSize > headSize) return status::kInvalidData;
  const uint8_t* o = head + out.optionalHeader;
  out.magic = PeU16(o);
  // The directory count is the last of the fixed fields, hence fixedPart - 4 below: offset 108 for
  // PE32+ and 92 for PE32.
  const size_t fixedPart = out.magic == kPeMagic64 ? 112 : out.magic == kPeMagic32 ? 96 : 0;
  if (fixedPart == 0 || optionalSize < fixedPart) return status::kBadExeFormat;
  out.sectionAlignment = PeU32(o + 32);
  out.fileAlignment = PeU32(o + 36);
  out.sizeOfImage = PeU32(o + 56);
  out.sizeOfHeaders = PeU32(o + 60);
  if (!PowerOfTwo(out.sectionAlignment) || !PowerOfTwo(out.fileAlignment) || out.fileAlignment > 0x10000 ||
      out.fileAlignment > out.sectionAlignment)
    return status::kBadExeFormat;
  const uint32_t count = PeU32(o + fixedPart - 4);
  // Dividing the room left, rather than multiplying count, cannot overflow: with optionalSize 240
  // and fixedPart 112, up to 16 entries fit.
  if (count > (optionalSize - fixedPart) / 8) return status::kInvalidData;
  out.directoryTable = out.optionalHeader + fixedPart;
  for (size_t i = 0; i < count && i < kMaxDirectories; ++i) {
    const uint8_t* d = head + out.directoryTable + i * 8;
    out.directories.push_back({PeU32(d), PeU32(d + 4)});
  }
  return status::kSuccess;
}

Status ParseSections(const uint8_t* head, size_t headSize, size_t count, PeHeaders& out) {
  if (count > kPeMaxSections) return status::kBadExeFormat;
  if (out.sectionTable + count * kPeSectionHeaderSize > headSize) return status::kInvalidData;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = head + out.SectionOffset(i);
    PeSection section;
    std::memcpy(section.name, s, 8);
    section.virtualSize = PeU32(s + 8);
    section.virtualAddress = PeU32(s + 12);
    section.rawSize = PeU32(s + 16);
    section.rawOffset = PeU32(s + 20);
    section.characteristics = PeU32(s + 36);
    // A section without raw data may carry any rawOffset. The sum is taken in 64 bits so that it
    // cannot wrap past the check.
    if (section.rawSize && static_cast<uint64_t>(section.rawOffset) + section.rawSize > out.fileSize)
      return status::kInvalidData;
    if (static_cast<uint64_t>(section.virtualAddress) + section.Extent() > UINT32_MAX) return status::kInvalidData;
    out.sections.push_back(section);
  }
  return status::kSuccess;
}

// The sum of 16-bit little-endian words with the carry folded back in, as
// the checksum defines it; an odd last byte counts as a word with a zero high byte.
uint16_t WordSum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; i += 2) {
    sum += i + 1 < size ? PeU16(data + i) : data[i];
    // Folding after each word keeps sum within 16 bits: 0xFFFF + 0x0002 = 0x10001 becomes 0x0002.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<uint16_t>(sum);
}

// One's complement subtraction: a borrow costs an extra 1. For 0x0001 - 0x0003 the sum first drops
// to 0, then wraps to 0xFFFD.
uint16_t SubtractWord(uint16_t sum, uint16_t word) {
  sum = static_cast<uint16_t>(sum - (sum < word ? 1 : 0));
  return static_cast<uint16_t>(sum - word);
}

}  // namespace

Status ParsePeHeaders(const uint8_t* head, size_t headSize, uint64_t fileSize, PeHeaders& out) {
  out = PeHeaders{};
  out.fileSize = fileSize;
  if (headSize > fileSize) return status::kInvalidParameter;
  if (headSize < kDosHeaderSize || head[0] != 'M' || head[1] != 'Z') return status::kBadExeFormat;
  const uint32_t ntOffset = PeU32(head + 60);
  if (ntOffset < kDosHeaderSize || static_cast<uint64_t>(ntOffset) + 4 + kFileHeaderSize > headSize)
    return status::kInvalidData;
  if (std::memcmp(head + ntOffset, "PE\0\0", 4) != 0) return status::kBadExeFormat;
  out.fileHeader = ntOffset + 4;
  const uint16_t sectionCount = PeU16(head + out.fileHeader + 2);
  const uint16_t optionalSize = PeU16(head + out.fileHeader + 16);
  if (Status s = ParseOptionalHeader(head, headSize, out, optionalSize)) return s;
  out.sectionTable = out.optionalHeader + optionalSize;
  if (out.sizeOfHeaders > fileSize) return status::kInvalidData;
  return ParseSections(head, headSize, sectionCount, out);
}

bool PeRvaToOffset(const PeHeaders& headers, uint32_t rva, uint32_t length, uint64_t& offset, size_t* section) {
  for (size_t i = 0; i < headers.sections.size(); ++i) {
    const PeSection& s = headers.sections[i];
    // Only bytes that are both mapped and present in the file count. With virtualSize 0x120 and
    // rawSize 0x200, inFile is 0x120, so a range starting 0x100 into the section may be 0x20 long
    // but not 0x21. The tests below run in an order that keeps each subtraction from wrapping.
    const uint32_t inFile = s.virtualSize && s.virtualSize < s.rawSize ? s.virtualSize : s.rawSize;
    if (rva < s.virtualAddress || rva - s.virtualAddress > inFile || inFile - (rva - s.virtualAddress) < length) continue;
    offset = static_cast<uint64_t>(s.rawOffset) + (rva - s.virtualAddress);
    if (section) *section = i;
    return true;
  }
  return false;
}

uint32_t PeChecksum(const uint8_t* data, size_t size, size_t checkSumOffset) {
  uint16_t sum = WordSum(data, size);
  // The field is taken out as two whole words, which matches the words WordSum added only when
  // checkSumOffset is even. A field that does not fit in the data is not subtracted.
  if (checkSumOffset + 4 <= size) {
    const uint32_t stored = PeU32(data + checkSumOffset);
    sum = SubtractWord(sum, static_cast<uint16_t>(stored));
    sum = SubtractWord(sum, static_cast<uint16_t>(stored >> 16));
  }
  return static_cast<uint32_t>(sum + size);
}

}  // namespace vel::builder
