/*
 * Rebuilds a PE image in memory around a new resource section. ReplaceResourceSection parses the
 * headers, has PlanExisting or PlanFresh fill a Plan, and lets CheckRelocations and
 * PlanCertificate refuse or trim it before output is produced. The new file is spliced from the
 * old bytes up to keep, the padded section, and the old bytes from resume to fileEnd.
 * UpdateHeaders then shifts header fields by two deltas, one for file offsets and one for
 * addresses. The caller's image is replaced only at the end, so a failure status leaves it
 * unchanged.
 */
#include "builder/pe_resource_section.h"

#include <algorithm>
#include <cstring>

#include "builder/pe_image.h"

namespace vel::builder {
namespace {

constexpr size_t kDebugEntrySize = 28;

// Rounds up to a multiple of a, which must not be zero: AlignUp(0x1201, 0x200) is 0x1400.
// ParsePeHeaders has already refused zero alignments.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Where the new section goes and what moves.
struct Plan {
  size_t index = 0;           // of the resource section; the section count for a new one
  bool fresh = false;         // the image has no resource section yet
  uint32_t address = 0;       // the section's address (kept)
  uint64_t oldVirtualEnd = 0; // where the sections after it begin in memory
  uint64_t keep = 0;          // the file's bytes before this offset stay where they are
  uint64_t start = 0;         // the new section's data in the file
  uint64_t resume = 0;        // the old bytes from here on follow the new section
  uint32_t oldRawSize = 0;
  uint64_t fileEnd = 0;       // the end of what is kept (before a dropped certificate table)
};

// Takes the maximum over the sections, so their order in the table does not matter; the headers
// are the floor when there are none. Ends in memory are rounded to the section alignment, ends in
// the file are not.
uint64_t SectionsEnd(const PeHeaders& h, bool memory) {
  uint64_t end = memory ? AlignUp(h.sizeOfHeaders, h.sectionAlignment) : h.sizeOfHeaders;
  for (const PeSection& s : h.sections)
    end = std::max<uint64_t>(end, memory ? AlignUp(static_cast<uint64_t>(s.virtualAddress) + s.Extent(), h.sectionAlignment)
                                        : (s.rawSize ? static_cast<uint64_t>(s.rawOffset) + s.rawSize : 0));
  return end;
}

Status PlanFresh(const PeHeaders& h, Plan& p) {
  p.fresh = true;
  p.index = h.sections.size();
  const size_t headerEnd = h.SectionOffset(p.index + 1);
  // UpdateHeaders writes the resource directory entry, so the table must already have that slot.
  // The extra section header must fit inside sizeOfHeaders and, by the loop below, must not cover
  // a section's data.
  if (h.directories.size() <= kPeResourceDirectory || headerEnd > h.sizeOfHeaders) return status::kNotSupported;
  for (const PeSection& s : h.sections)
    if (s.rawSize && s.rawOffset < headerEnd) return status::kNotSupported;
  const uint64_t address = SectionsEnd(h, true);
  if (address > UINT32_MAX) return status::kNotSupported;
  p.address = static_cast<uint32_t>(address);
  p.oldVirtualEnd = address;
  // Nothing old is removed, so keep and resume coincide and bytes behind the last section end up
  // behind the new one. Only start is rounded: keep 0x1234 with file alignment 0x200 gives 0x1400.
  p.keep = p.resume = SectionsEnd(h, false);
  p.start = AlignUp(p.keep, h.fileAlignment);
  return status::kSuccess;
}

// Where the bytes after a section's data begin: its padding to the file
// alignment belongs to it, unless something else starts there.
uint64_t ResumeAfter(const PeHeaders& h, uint64_t end) {
  // For data ending at 0x1410 and alignment 0x200 this starts at 0x1600; a symbol table at 0x1500
  // would pull it back to 0x1500, so that it is carried along instead of being cut off as padding.
  uint64_t resume = std::min(AlignUp(end, h.fileAlignment), h.fileSize);
  for (const PeSection& s : h.sections)
    if (s.rawSize && s.rawOffset >= end) resume = std::min<uint64_t>(resume, s.rawOffset);
  const uint64_t certificate = h.Directory(kPeSecurityDirectory).address;
  for (uint64_t other : {uint64_t{h.symbolTable}, h.Directory(kPeSecurityDirectory).size ? certificate : 0})
    if (other >= end) resume = std::min(resume, other);
  return resume;
}

Status PlanExisting(const PeHeaders& h, uint32_t directory, Plan& p) {
  auto it = std::find_if(h.sections.begin(), h.sections.end(), [&](const PeSection& s) { return s.virtualAddress == directory; });
  if (it == h.sections.end() || it->rawSize == 0) return status::kNotSupported;
  const PeSection& rsrc = *it;
  p.index = static_cast<size_t>(it - h.sections.begin());
  p.address = rsrc.virtualAddress;
  p.oldVirtualEnd = AlignUp(static_cast<uint64_t>(rsrc.virtualAddress) + rsrc.Extent(), h.sectionAlignment);
  p.keep = p.start = rsrc.rawOffset;
  p.oldRawSize = rsrc.rawSize;
  p.resume = ResumeAfter(h, static_cast<uint64_t>(rsrc.rawOffset) + rsrc.rawSize);
  for (size_t i = 0; i < h.sections.size(); ++i) {
    const PeSection& s = h.sections[i];
    const uint64_t end = static_cast<uint64_t>(s.virtualAddress) + s.Extent();
    const bool before = i < p.index, after = i > p.index;
    // Earlier sections belong to the kept run, so they must end by this section's address in
    // memory and by start in the file.
    if (before && (end > rsrc.virtualAddress || (s.rawSize && s.rawOffset + static_cast<uint64_t>(s.rawSize) > p.start)))
      return status::kNotSupported;
    // Later sections must lie wholly behind the old one in memory and in the file, so that a
    // single delta per space moves them.
    if (after && (s.virtualAddress < p.oldVirtualEnd || (s.rawSize && s.rawOffset < p.resume) ||
                  !(s.characteristics & kPeSectionDiscardable)))
      return status::kNotSupported;
  }
  // No other directory may live in the section that is rewritten.
  for (size_t d = 0; d < h.directories.size(); ++d)
    if (d != kPeResourceDirectory && d != kPeSecurityDirectory && h.directories[d].address >= p.address &&
        h.directories[d].address < p.oldVirtualEnd)
      return status::kNotSupported;
  return status::kSuccess;
}

// Base relocations may not patch the section that is rewritten or those that move.
Status CheckRelocations(const std::vector<uint8_t>& image, const PeHeaders& h, const Plan& p) {
  const PeDirectory relocations = h.Directory(kPeRelocationDirectory);
  if (relocations.size == 0) return status::kSuccess;
  uint64_t offset = 0;
  if (!PeRvaToOffset(h, relocations.address, relocations.size, offset)) return status::kInvalidData;
  // blockSize is checked against what is left, so at never passes relocations.size and the
  // unsigned difference cannot wrap. A tail shorter than a block header is ignored.
  for (uint64_t at = 0; relocations.size - at >= 8;) {
    const uint32_t page = PeU32(&image[offset + at]), blockSize = PeU32(&image[offset + at + 4]);
    if (blockSize < 8 || blockSize > relocations.size - at) return status::kInvalidData;
    // A block covers one 4 KiB page, which must end at or before the section: with the section at
    // 0x5000, page 0x4000 passes and page 0x5000 is refused. Sections that move lie higher still,
    // so this one test covers them too.
    if (page + 0x1000ull > p.address) return status::kNotSupported;
    at += blockSize;
  }
  return status::kSuccess;
}

// Drops a certificate table that ends the file; one elsewhere is refused.
Status PlanCertificate(const PeHeaders& h, uint64_t fileSize, Plan& p) {
  const PeDirectory certificate = h.Directory(kPeSecurityDirectory);
  p.fileEnd = fileSize;
  if (certificate.size == 0) return status::kSuccess;
  // The table must also start at or after resume, or the tail copied from resume to fileEnd would
  // have a negative length.
  if (static_cast<uint64_t>(certificate.address) + certificate.size != fileSize || certificate.address < p.resume)
    return status::kNotSupported;
  p.fileEnd = certificate.address;
  return status::kSuccess;
}

// Each entry locates its data twice, by address at +20 and by file offset at +24, and the two are
// shifted separately. out must already hold the spliced bytes, while h still describes the old
// image; so the offset found through h is itself shifted when the entries lie in the moved part.
void MoveDebugEntries(std::vector<uint8_t>& out, const PeHeaders& h, const Plan& p, int64_t fileDelta, int64_t vaDelta) {
  const PeDirectory debug = h.Directory(kPeDebugDirectory);
  uint64_t offset = 0;
  if (debug.size == 0 || !PeRvaToOffset(h, debug.address, debug.size, offset)) return;
  if (offset >= p.resume) offset += fileDelta;
  for (uint64_t at = offset; at + kDebugEntrySize <= offset + debug.size && at + kDebugEntrySize <= out.size();
       at += kDebugEntrySize) {
    const uint32_t address = PeU32(&out[at + 20]), pointer = PeU32(&out[at + 24]);
    if (address >= p.oldVirtualEnd) PePut32(&out[at + 20], static_cast<uint32_t>(address + vaDelta));
    if (pointer >= p.resume) PePut32(&out[at + 24], static_cast<uint32_t>(pointer + fileDelta));
  }
}

void WriteSectionHeader(std::vector<uint8_t>& out, const PeHeaders& h, const Plan& p, uint32_t size, uint32_t raw) {
  uint8_t* s = &out[h.SectionOffset(p.index)];
  // An existing section keeps its name, address, file offset and flags; only the two sizes below
  // change.
  if (p.fresh) {
    std::memset(s, 0, kPeSectionHeaderSize);
    std::memcpy(s, ".rsrc", 5);
    PePut32(s + 12, p.address);
    PePut32(s + 20, static_cast<uint32_t>(p.start));
    PePut32(s + 36, kPeSectionInitializedData | kPeSectionRead);
    PePut16(&out[h.fileHeader + 2], static_cast<uint16_t>(h.sections.size() + 1));
  }
  PePut32(s + 8, size);
  PePut32(s + 16, raw);
}

// Every header field that points into what moved.
void UpdateHeaders(std::vector<uint8_t>& out, const PeHeaders& h, const Plan& p, uint32_t size, uint32_t raw) {
  // With start 0x3000, raw 0x800 and resume 0x3400 the delta is 0x400, so data at 0x3400 moves to
  // 0x3800. A shrinking section gives a negative delta, hence the signed type.
  const int64_t fileDelta = static_cast<int64_t>(p.start + raw) - static_cast<int64_t>(p.resume);
  // Both ends are multiples of the section alignment, so sections that move stay aligned.
  const int64_t vaDelta =
      static_cast<int64_t>(AlignUp(static_cast<uint64_t>(p.address) + size, h.sectionAlignment)) - static_cast<int64_t>(p.oldVirtualEnd);
  WriteSectionHeader(out, h, p, size, raw);
  uint64_t imageEnd = AlignUp(static_cast<uint64_t>(p.address) + size, h.sectionAlignment);
  for (size_t i = p.index + 1; i < h.sections.size(); ++i) {
    const PeSection& s = h.sections[i];
    uint8_t* at = &out[h.SectionOffset(i)];
    PePut32(at + 12, static_cast<uint32_t>(s.virtualAddress + vaDelta));
    if (s.rawSize) PePut32(at + 20, static_cast<uint32_t>(s.rawOffset + fileDelta));
    imageEnd = AlignUp(s.virtualAddress + vaDelta + s.Extent(), h.sectionAlignment);
  }
  if (h.symbolTable && h.symbolTable >= p.resume) PePut32(&out[h.fileHeader + 8], static_cast<uint32_t>(h.symbolTable + fileDelta));
  for (size_t d = 0; d < h.directories.size(); ++d) {
    const PeDirectory& dir = h.directories[d];
    // The security entry holds a file offset, so the address delta does not apply to it. An entry
    // with address 0 lies below oldVirtualEnd and stays zero.
    if (d != kPeSecurityDirectory && dir.address >= p.oldVirtualEnd)
      PePut32(&out[h.DirectoryOffset(d)], static_cast<uint32_t>(dir.address + vaDelta));
  }
  PePut32(&out[h.DirectoryOffset(kPeResourceDirectory)], p.address);
  PePut32(&out[h.DirectoryOffset(kPeResourceDirectory) + 4], size);
  if (p.fileEnd != h.fileSize) std::memset(&out[h.DirectoryOffset(kPeSecurityDirectory)], 0, 8);
  MoveDebugEntries(out, h, p, fileDelta, vaDelta);
  PePut32(&out[h.SizeOfImageOffset()], static_cast<uint32_t>(imageEnd));
  // raw replaces oldRawSize, which is 0 for a fresh section, in the total. The clamp below covers
  // a stored total smaller than what is taken off.
  const int64_t data = static_cast<int64_t>(PeU32(&out[h.SizeOfInitializedDataOffset()])) + raw - p.oldRawSize;
  PePut32(&out[h.SizeOfInitializedDataOffset()], static_cast<uint32_t>(std::max<int64_t>(data, 0)));
}

}  // namespace

Status ReplaceResourceSection(std::vector<uint8_t>& image, const std::vector<ResourceItem>& items) {
  PeHeaders h;
  if (Status s = ParsePeHeaders(image.data(), image.size(), image.size(), h)) return s;
  Plan p;
  const PeDirectory directory = h.Directory(kPeResourceDirectory);
  Status s = directory.address ? PlanExisting(h, directory.address, p) : PlanFresh(h, p);
  if (!s) s = CheckRelocations(image, h, p);
  if (!s) s = PlanCertificate(h, image.size(), p);
  if (s) return s;
  // The headers that are rewritten stay where they are.
  if (p.keep < h.SectionOffset(h.sections.size() + (p.fresh ? 1 : 0))) return status::kInvalidData;
  std::vector<uint8_t> section;
  // The section's data entries hold image addresses, so p.address must be settled before the
  // section is built.
  if (Status built = BuildResourceSection(items, p.address, section)) return built;
  const uint64_t raw = AlignUp(section.size(), h.fileAlignment);
  const int64_t fileDelta = static_cast<int64_t>(p.start + raw) - static_cast<int64_t>(p.resume);
  const bool moves = p.index + 1 < h.sections.size();
  // fileEnd + fileDelta is the size of the new file. When sections follow, their offsets must stay
  // aligned: start 0x3000, raw 0x800 and resume 0x3500 give a delta of 0x300, which is refused at
  // alignment 0x200.
  if (raw > UINT32_MAX || p.fileEnd + fileDelta > UINT32_MAX ||
      (moves && fileDelta % static_cast<int64_t>(h.fileAlignment) != 0))
    return status::kNotSupported;
  std::vector<uint8_t> out(image.begin(), image.begin() + static_cast<ptrdiff_t>(p.keep));
  // Fills the gap between keep and an aligned start; for an existing section the two are equal and
  // nothing is added.
  out.resize(p.start, 0);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(p.start + raw, 0);
  out.insert(out.end(), image.begin() + static_cast<ptrdiff_t>(p.resume), image.begin() + static_cast<ptrdiff_t>(p.fileEnd));
  UpdateHeaders(out, h, p, static_cast<uint32_t>(section.size()), static_cast<uint32_t>(raw));
  image = std::move(out);
  return status::kSuccess;
}

}  // namespace vel::builder
