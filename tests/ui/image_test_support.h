/*
 * Builds uncompressed bitmaps in memory from a callback per pixel, offers an off-screen 32-bit
 * surface to draw on, and prints colours as hex text. Both builders return the header, the colour
 * table if there is one, and the pixel rows as one contiguous string. Their callbacks count rows
 * from the top although the rows are stored bottom-up. The surface stores its rows top-down, so
 * reading a pixel needs no flip. GDI may batch drawing calls, so the functions that read the
 * surface's memory flush first.
 */
#pragma once
// Packed DIBs and rich texts for the tests of the window classes and images,
// and a device context whose pixels the tests read back.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vel::test {

// A bottom-up 24-bit packed DIB; colorAt(x, y) with y counted from the top.
inline std::string Dib24(int width, int height, const std::function<COLORREF(int, int)>& colorAt) {
  // DIB rows are padded to a multiple of four bytes: a width of 3 has 9 bytes of pixels and a
  // stride of 12.
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string bytes(sizeof(BITMAPINFOHEADER) + size_t(stride) * height, '\0');
  BITMAPINFOHEADER header{sizeof header, width, height, 1, 24, BI_RGB, DWORD(stride * height), 0, 0, 0, 0};
  std::memcpy(bytes.data(), &header, sizeof header);
  for (int y = 0; y < height; ++y) {
    // The positive height in the header means that the bottom row comes first, so y = 0 goes into
    // the last stored row.
    uint8_t* row = reinterpret_cast<uint8_t*>(bytes.data()) + sizeof header + size_t(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const COLORREF c = colorAt(x, y);
      row[x * 3] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
    }
  }
  return bytes;
}

// An 8-bit packed DIB with the given colour table; indexAt(x, y) from the top.
inline std::string Dib8(int width, int height, const std::vector<COLORREF>& colors,
                        const std::function<uint8_t(int, int)>& indexAt) {
  const int stride = (width + 3) / 4 * 4;
  const size_t table = colors.size() * sizeof(RGBQUAD);
  std::string bytes(sizeof(BITMAPINFOHEADER) + table + size_t(stride) * height, '\0');
  // The colour count has to match the table, because a reader finds the pixels right behind that
  // many RGBQUADs.
  BITMAPINFOHEADER header{sizeof header, width, height, 1, 8, BI_RGB, 0, 0, 0, DWORD(colors.size()), 0};
  std::memcpy(bytes.data(), &header, sizeof header);
  for (size_t i = 0; i < colors.size(); ++i) {
    RGBQUAD quad{GetBValue(colors[i]), GetGValue(colors[i]), GetRValue(colors[i]), 0};
    std::memcpy(bytes.data() + sizeof header + i * sizeof quad, &quad, sizeof quad);
  }
  uint8_t* pixels = reinterpret_cast<uint8_t*>(bytes.data()) + sizeof header + table;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(height - 1 - y) * stride + x] = indexAt(x, y);
  return bytes;
}

// A 32-bit top-down surface; Pixel reads the device pixel (not mirrored).
class Surface {
 public:
  Surface(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    // The negative height makes the rows top-down, which Pixel relies on for its index.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    previous_ = SelectObject(dc_, bitmap_);
    // A pixel nobody has drawn reads as RGB(0x11, 0x11, 0x11), which tells it apart from one
    // painted black.
    std::memset(bits_, 0x11, size_t(width) * height * 4);
  }
  ~Surface() {
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // Writes the surface as a 32-bit BMP file.
  bool SaveBmp(const std::wstring& path) const {
    GdiFlush();
    const size_t pixels = size_t(width_) * height_ * 4;
    BITMAPINFOHEADER header{sizeof header, width_, -height_, 1, 32, BI_RGB, DWORD(pixels), 0, 0, 0, 0};
    BITMAPFILEHEADER file{0x4D42, DWORD(sizeof file + sizeof header + pixels), 0, 0, sizeof file + sizeof header};
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = WriteFile(out, &file, sizeof file, &done, nullptr) && WriteFile(out, &header, sizeof header, &done, nullptr) &&
              WriteFile(out, bits_, DWORD(pixels), &done, nullptr);
    return CloseHandle(out) && ok;
  }
  COLORREF Pixel(int x, int y) const {
    GdiFlush();
    // Rows of 32-bit pixels need no padding, so the stride is the width. The stored value is
    // 0x00RRGGBB, while a COLORREF has red in its low byte.
    const uint32_t v = bits_[size_t(y) * width_ + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// The digits follow the COLORREF, blue first: RGB(1, 2, 3) gives 0x030201.
inline std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06lX", static_cast<unsigned long>(c));
  return text;
}

}  // namespace vel::test
