/*
 * Builds the zero-filled start of a packed bitmap and writes the nonzero fields into it by offset.
 * The offsets are spelled out so that the code also builds without the Windows headers; where
 * those are present, the compiler checks the offsets against the real structures.
 */
#include "builder/dib_header.h"

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vel::builder {
namespace {

// The fields' offsets; the pixels per metre and the important colours stay 0.
constexpr size_t kSize = 0, kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kCompression = 16,
                 kSizeImage = 20, kColorsUsed = 32;
constexpr uint32_t kUncompressed = 0;
#ifdef _WIN32
static_assert(sizeof(BITMAPINFOHEADER) == kDibHeaderBytes && sizeof(RGBQUAD) == kDibColorBytes &&
              offsetof(BITMAPINFOHEADER, biWidth) == kWidth && offsetof(BITMAPINFOHEADER, biHeight) == kHeight &&
              offsetof(BITMAPINFOHEADER, biPlanes) == kPlanes && offsetof(BITMAPINFOHEADER, biBitCount) == kBitCount &&
              offsetof(BITMAPINFOHEADER, biCompression) == kCompression &&
              offsetof(BITMAPINFOHEADER, biSizeImage) == kSizeImage &&
              offsetof(BITMAPINFOHEADER, biClrUsed) == kColorsUsed && kUncompressed == BI_RGB);
#endif

// Writes the low bytes of value, least significant first, whatever the host's byte order: 40 in 4
// bytes is 28 00 00 00. The caller must have sized out already.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> DibHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t colors,
                               uint32_t imageBytes) {
  // 256 colours give 40 + 256 * 4 = 1064 bytes; 0 colours give the bare header.
  std::vector<uint8_t> dib(kDibHeaderBytes + size_t{colors} * kDibColorBytes, 0);
  Put(dib, kSize, kDibHeaderBytes, 4);
  Put(dib, kWidth, static_cast<uint32_t>(width), 4);
  Put(dib, kHeight, static_cast<uint32_t>(height), 4);
  Put(dib, kPlanes, 1, 2);
  Put(dib, kBitCount, bitCount, 2);
  Put(dib, kCompression, kUncompressed, 4);
  Put(dib, kSizeImage, imageBytes, 4);
  Put(dib, kColorsUsed, colors, 4);
  return dib;
}

}  // namespace vel::builder
