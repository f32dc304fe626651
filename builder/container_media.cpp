/*
 * Fills the resource container with a product's pictures and texts. The project's bitmaps go in
 * first, then its rich texts, then a stock image for each option-state id the project left free,
 * and the wizard's own media last. Bitmap files are cut down to a packed DIB on the way, while
 * rich texts pass through unchanged. The first failure ends the run, so the writer may already
 * hold earlier entries by then.
 */
#include "builder/container_media.h"

#include <cstring>
#include <vector>

#include "builder/dib_header.h"
#include "builder/file_bytes.h"
#include "builder/payload_files.h"
#include "builder/state_images.h"
#include "builder/wizard_media.h"
#include "containers/resource_container.h"
#include "containers/dib_layout.h"

namespace vel::builder {
namespace {

// Pictures and texts of a wizard are small; anything near this is a mistake.
constexpr uint64_t kMediaSizeLimit = 32ull << 20;
constexpr uint32_t kBmpFileHeaderBytes = 14;

// The packed DIB of a BMP file: header and colour table, then the pixels
// from where the file header says they start. False when it is no BMP file
// or its DIB is one the setup would refuse.
bool PackedDib(const std::vector<uint8_t>& file, std::vector<uint8_t>& dib) {
  if (file.size() < kBmpFileHeaderBytes + kDibHeaderBytes || file[0] != 'B' || file[1] != 'M') return false;
  uint32_t pixelsAt = 0;
  // The file header keeps the offset of the pixels, counted from the start of the file, in its
  // bytes 10 to 13.
  std::memcpy(&pixelsAt, file.data() + 10, 4);
  const std::vector<uint8_t> whole(file.begin() + kBmpFileHeaderBytes, file.end());
  DibLayout layout;
  if (!ParseDib(whole.data(), static_cast<uint32_t>(whole.size()), &layout)) return false;
  const size_t infoBytes = static_cast<size_t>(layout.pixels - whole.data());
  // The pixels may not start inside the headers: with 40 bytes of header and colour table, 54 is
  // the lowest offset taken.
  if (pixelsAt < kBmpFileHeaderBytes + infoBytes || pixelsAt > file.size()) return false;
  dib.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(infoBytes));
  dib.insert(dib.end(), file.begin() + pixelsAt, file.end());
  // The first parse counted a gap before the pixels as picture data; with the gap gone the rest
  // may be too short, so the result is parsed again.
  return ParseDib(dib.data(), static_cast<uint32_t>(dib.size()), &layout);
}

Status AddFiles(const Project& project, const std::vector<ContainerFileSpec>& files, uint16_t type,
                ResourceContainerWriter& writer, std::wstring& problem) {
  for (const ContainerFileSpec& spec : files) {
    std::vector<uint8_t> bytes;
    const std::wstring path = ProjectPath(project, spec.source);
    if (Status error = ReadWholeFile(path, bytes, kMediaSizeLimit)) {
      problem = Located(project, spec.pos, spec.source + L": cannot be read");
      return error;
    }
    if (type == kResourceBitmap) {
      std::vector<uint8_t> dib;
      if (!PackedDib(bytes, dib)) {
        problem = Located(project, spec.pos, spec.source + L": not a BMP file with an uncompressed or run-length DIB");
        return status::kBadFormat;
      }
      bytes = std::move(dib);
    }
    if (Status error = writer.Add(type, spec.id, spec.language, bytes.data(), bytes.size())) return error;
  }
  return 0;
}

// Compares ids alone, so a bitmap given for one language also keeps the stock image out.
bool ProjectGivesBitmap(const Project& project, uint16_t id) {
  for (const ContainerFileSpec& spec : project.bitmaps)
    if (spec.id == id) return true;
  return false;
}

}  // namespace

Status AddContainerMedia(const Project& project, ResourceContainerWriter& writer, std::wstring& problem) {
  if (Status error = AddFiles(project, project.bitmaps, kResourceBitmap, writer, problem)) return error;
  if (Status error = AddFiles(project, project.richTexts, kResourceRtf, writer, problem)) return error;
  for (uint16_t id = kFirstStateBitmap; id <= kLastStateBitmap; ++id) {
    if (ProjectGivesBitmap(project, id)) continue;
    const std::vector<uint8_t> dib = StateImageDib(id);
    if (Status error = writer.Add(kResourceBitmap, id, 0, dib.data(), dib.size())) return error;
  }
  return AddWizardMedia(project, writer, problem);
}

}  // namespace vel::builder
