#include "builder/icon_file.h"

#include <cstring>

namespace vel::builder {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

DWORD ParseIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::wstring& problem) {
  images.clear();
  if (bytes.size() < 6 || U16(&bytes[0]) != 0 || U16(&bytes[2]) != 1) {
    problem = L"is not an icon file (no icon directory)";
    return ERROR_INVALID_DATA;
  }
  size_t count = U16(&bytes[4]);
  if (count == 0 || bytes.size() < 6 + count * 16) {
    problem = L"has an empty or truncated icon directory";
    return ERROR_INVALID_DATA;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = &bytes[6 + i * 16];
    uint32_t size = U32(e + 8), offset = U32(e + 12);
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
      problem = L"has image " + std::to_wstring(i + 1) + L" outside the file";
      return ERROR_INVALID_DATA;
    }
    IconImage image;
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.planes = U16(e + 4);
    image.bitCount = U16(e + 6);
    image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    images.push_back(std::move(image));
  }
  return 0;
}

std::vector<uint8_t> BuildIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  std::vector<uint8_t> out(6 + images.size() * 14);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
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
    put16(at + 12, ids[i]);
  }
  return out;
}

}  // namespace vel::builder
