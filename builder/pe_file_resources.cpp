/*
 * Reads the resources of a PE file through a source, which may be an open file or bytes in memory.
 * Loading parses the headers, finds the section that holds the resource directory, copies that
 * section and lists its leaves. The leaves are offsets into that copy, so they are usable only
 * together with it.
 */
#include "builder/pe_file_resources.h"

#include <algorithm>
#include <cstring>

namespace vel::builder {
namespace {

constexpr uint64_t kMaxWhole = 256ull << 20;
constexpr size_t kHeadSize = 64 * 1024;  // the headers and section table must lie in these

}  // namespace

PeFileSource PeMemorySource(const uint8_t* data, size_t size) {
  PeFileSource source;
  source.size = size;
  source.read = [data, size](uint64_t offset, uint8_t* out, size_t length) {
    // Written without offset + length, which could overflow; the first test keeps the subtraction
    // from wrapping. With size 100 and offset 90, a length of 20 fails because only 10 bytes
    // remain.
    if (offset > size || size - offset < length) return status::kHandleEof;
    if (length) std::memcpy(out, data + offset, length);
    return status::kSuccess;
  };
  return source;
}

Status ReadPeFileWhole(const PeFileSource& source, std::vector<uint8_t>& bytes) {
  if (source.size > kMaxWhole) return status::kFileTooLarge;
  bytes.resize(static_cast<size_t>(source.size));
  return source.read(0, bytes.data(), bytes.size());
}

const ResourceLeaf* PeResources::Find(uint16_t type, uint16_t name) const {
  const ResourceLeaf* found = nullptr;
  for (const ResourceLeaf& leaf : leaves) {
    if (!(leaf.type == ResourceName::Number(type)) || !(leaf.name == ResourceName::Number(name))) continue;
    // With languages 1033, 1031 and 0 in that order, each replaces the one before. Once language 0
    // is found, no other nonzero language displaces it.
    if (!found || leaf.language == 0 || (found->language != 0 && leaf.language < found->language)) found = &leaf;
  }
  return found;
}

// The leaf must come from this object's own leaves, as its range is not checked here.
std::vector<uint8_t> PeResources::Data(const ResourceLeaf& leaf) const {
  const auto begin = section.begin() + static_cast<ptrdiff_t>(leaf.offset);
  return {begin, begin + leaf.size};
}

Status LoadPeResources(const PeFileSource& source, PeResources& out) {
  out = PeResources{};
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(source.size, kHeadSize)));
  if (Status s = source.read(0, head.data(), head.size())) return s;
  if (Status s = ParsePeHeaders(head.data(), head.size(), source.size, out.headers)) return s;
  const PeDirectory directory = out.headers.Directory(kPeResourceDirectory);
  // No resource directory is a success with no leaves.
  if (directory.address == 0) return status::kSuccess;
  uint64_t offset = 0;
  size_t index = 0;
  // Only the index of the section is used from here on; offset is just filled in.
  if (!PeRvaToOffset(out.headers, directory.address, 16, offset, &index)) return status::kInvalidData;
  const PeSection& section = out.headers.sections[index];
  // Raw data is usually padded to the file alignment, so the smaller size counts: a virtual size
  // of 0x1234 with a raw size of 0x1400 reads 0x1234 bytes. A virtual size of 0 falls back to the
  // raw size.
  const uint32_t inFile = section.virtualSize && section.virtualSize < section.rawSize ? section.virtualSize : section.rawSize;
  if (inFile > kMaxWhole) return status::kFileTooLarge;
  out.sectionRva = section.virtualAddress;
  out.section.resize(inFile);
  if (Status s = source.read(section.rawOffset, out.section.data(), out.section.size())) return s;
  // The tree is given the directory's position relative to the section, which need not be 0.
  return ReadResourceTree(out.section.data(), out.section.size(), out.sectionRva, directory.address - out.sectionRva,
                          out.leaves);
}

Status ReadPeVersion(const PeFileSource& source, PeVersionInfo& out) {
  out = PeVersionInfo{};
  PeResources resources;
  if (Status s = LoadPeResources(source, resources)) return s;
  // Points into resources, which therefore has to stay alive until the parse is done.
  const ResourceLeaf* version = resources.Find(kResourceTypeVersion, 1);
  if (!version) return status::kResourceTypeNotFound;
  return ParseVersionResource(resources.section.data() + version->offset, version->size, out);
}

}  // namespace vel::builder
