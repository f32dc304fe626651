/*
 * Splits an icon file into its images and builds the group directory that refers to them as
 * separate resources. The two directories differ in their entries: the file's take 16 bytes and
 * end in a 32-bit offset, the group's take 14 and end in a 16-bit resource id. ParseIconFile
 * checks the directory before reading it, and each image's range before copying.
 */
#include "builder/icon_file.h"

#include "builder/pe_image.h"

namespace vel::builder {
Status ParseIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::wstring& problem) {
  images.clear();
  if (bytes.size() < 6 || PeU16(&bytes[0]) != 0 || PeU16(&bytes[2]) != 1) {
    problem = L"is not an icon file (no icon directory)";
    return status::kInvalidData;
  }
  size_t count = PeU16(&bytes[4]);
  if (count == 0 || bytes.size() < 6 + count * 16) {
    problem = L"has an empty or truncated icon directory";
    return status::kInvalidData;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = &bytes[6 + i * 16];
    uint32_t size = PeU32(e + 8), offset = PeU32(e + 12);
    // Subtracting from the file size avoids the 32-bit overflow that offset + size could have.
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
      problem = L"has image " + std::to_wstring(i + 1) + L" outside the file";
      return status::kInvalidData;
    }
    IconImage image;
    // Width and height are single bytes in which 0 means 256, so they are carried over unchanged.
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.planes = PeU16(e + 4);
    image.bitCount = PeU16(e + 6);
    image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    images.push_back(std::move(image));
  }
  return status::kSuccess;
}

std::vector<uint8_t> BuildIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  // Two images give 6 + 2 * 14 = 34 bytes.
  std::vector<uint8_t> out(6 + images.size() * 14);
  auto put16 = [&](size_t at, uint16_t v) { PePut16(&out[at], v); };
  auto put32 = [&](size_t at, uint32_t v) { PePut32(&out[at], v); };
  put16(0, 0);
  put16(2, 1);
  put16(4, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    size_t at = 6 + i * 14;
    out[at] = images[i].width;
    out[at + 1] = images[i].height;
    out[at + 2] = images[i].colorCount;
    out[at + 3] = 0;
    put16(at + 4, images[i].planes);
    put16(at + 6, images[i].bitCount);
    put32(at + 8, static_cast<uint32_t>(images[i].data.size()));
    // Pairs images and ids by position, so ids must hold at least as many entries as images.
    put16(at + 12, ids[i]);
  }
  return out;
}

}  // namespace vel::builder
