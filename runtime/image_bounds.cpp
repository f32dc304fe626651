#include "runtime/image_bounds.h"

#include <cstring>

namespace vel {

namespace {

// The loader maps at least the first page of a module; the headers of a
// data-file mapping are read from its first page as well.
constexpr uint64_t kHeaderPage = 0x1000;

template <typename T>
bool ReadAt(const uint8_t* base, uint64_t offset, uint64_t limit, T* out) {
  if (offset > limit || limit - offset < sizeof(T)) return false;
  std::memcpy(out, base + offset, sizeof(T));
  return true;
}

struct SectionExtent {
  uint64_t start;
  uint64_t size;
};

SectionExtent ExtentOf(const IMAGE_SECTION_HEADER& section, bool flat) {
  if (flat) return {section.PointerToRawData, section.SizeOfRawData};
  const uint64_t virtualSize = section.Misc.VirtualSize ? section.Misc.VirtualSize : section.SizeOfRawData;
  return {section.VirtualAddress, virtualSize};
}

// Every page of the block is committed and readable: the last word on a flat
// mapping, whose raw extents a forged file can make reach past its end.
bool Readable(const uint8_t* data, uint64_t size) {
  const uint8_t* at = data;
  while (static_cast<uint64_t>(at - data) < size) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT) return false;
    if (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
    at = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
  }
  return true;
}

}  // namespace

bool BlockInsideModuleImage(HMODULE module, const uint8_t* data, uint64_t size) {
  const auto value = reinterpret_cast<uintptr_t>(module);
  // Low bit 1: a data-file mapping; bit 2: an image-resource mapping (image layout).
  const bool flat = (value & 1) && !(value & 2);
  const auto* base = reinterpret_cast<const uint8_t*>(value & ~uintptr_t(3));
  if (!base || !data || data < base) return false;
  IMAGE_DOS_HEADER dos;
  if (!ReadAt(base, 0, kHeaderPage, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return false;
  IMAGE_NT_HEADERS64 nt;
  const uint64_t ntOffset = static_cast<uint32_t>(dos.e_lfanew);
  if (!ReadAt(base, ntOffset, kHeaderPage, &nt) || nt.Signature != IMAGE_NT_SIGNATURE) return false;
  const uint64_t headers = nt.OptionalHeader.SizeOfHeaders < kHeaderPage ? kHeaderPage : nt.OptionalHeader.SizeOfHeaders;
  const uint64_t imageSize = nt.OptionalHeader.SizeOfImage;
  const uint64_t offset = static_cast<uint64_t>(data - base);
  if (!flat && (offset > imageSize || imageSize - offset < size)) return false;
  const uint64_t table = ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section;
    if (!ReadAt(base, table + uint64_t(i) * sizeof section, headers, &section)) return false;
    const SectionExtent extent = ExtentOf(section, flat);
    if (offset >= extent.start && offset - extent.start <= extent.size && extent.size - (offset - extent.start) >= size)
      return Readable(data, size);
  }
  return false;
}

}  // namespace vel
