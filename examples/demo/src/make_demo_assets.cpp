// Writes the demo product's icon (16x16 and 32x32, 32 bits per pixel) and a
// binary data file, so that the demo carries no binary files in the sources.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// One icon image: BITMAPINFOHEADER (double height), BGRA pixels bottom-up, AND mask.
std::vector<uint8_t> IconImage(int size) {
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, static_cast<uint32_t>(size * 2));
  Put16(out, 1);
  Put16(out, 32);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // A blue disc with a white "V" across it.
      int cx = x * 2 - size + 1, cy = y * 2 - size + 1;
      bool inside = cx * cx + cy * cy <= size * size;
      int row = size - 1 - y;  // top-down row
      bool stroke = inside && row > size / 5 && row < size * 4 / 5 &&
                    (std::abs(x - (size / 4 + (row - size / 5) / 3)) < size / 10 + 1 ||
                     std::abs(x - (size * 3 / 4 - (row - size / 5) / 3)) < size / 10 + 1);
      uint8_t b = stroke ? 255 : 200, g = stroke ? 255 : 110, r = stroke ? 255 : 30, a = inside ? 255 : 0;
      out.insert(out.end(), {b, g, r, a});
    }
  }
  size_t maskRow = ((size + 31) / 32) * 4;
  out.insert(out.end(), maskRow * size, 0);
  return out;
}

std::vector<uint8_t> IconFile() {
  std::vector<std::vector<uint8_t>> images = {IconImage(16), IconImage(32)};
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    uint8_t size = i == 0 ? 16 : 32;
    out.insert(out.end(), {size, size, 0, 0});
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// 64 KiB of table data: a header, then rows of counters and a pseudo-random stream.
std::vector<uint8_t> DataFile() {
  std::vector<uint8_t> out = {'V', 'D', 'A', 'T', 1, 0, 0, 0};
  uint32_t state = 0x12345678;
  while (out.size() < 65536) {
    state = state * 1664525u + 1013904223u;
    Put32(out, static_cast<uint32_t>(out.size()));
    Put32(out, state);
  }
  return out;
}

bool Write(const wchar_t* path, const std::vector<uint8_t>& bytes) {
  FILE* f = _wfopen(path, L"wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_demo_assets ICON DATA\n");
    return 2;
  }
  if (!Write(argv[1], IconFile()) || !Write(argv[2], DataFile())) {
    std::fprintf(stderr, "cannot write the demo assets\n");
    return 1;
  }
  return 0;
}
