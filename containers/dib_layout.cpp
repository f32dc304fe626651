#include "containers/dib_layout.h"

#include <cstring>

namespace vel {
namespace {

constexpr uint32_t kMinimumDibBytes = 44;
constexpr uint32_t kBitfieldsHeaderBytes = 52;  // a 40-byte header and its three masks
constexpr LONG kMaximumSide = 65535;

bool KnownHeaderSize(uint32_t size) { return size == 40 || size == 108 || size == 124; }
bool KnownBitCount(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

uint32_t ColorCount(const BITMAPINFOHEADER& h) {
  if (h.biClrUsed) return h.biClrUsed;
  return h.biBitCount <= 8 ? 1u << h.biBitCount : 0;
}

// Whether the pixels the header describes lie inside the block: every row of
// an uncompressed DIB, the run-length data as biSizeImage counts it.
bool PixelsFit(const BITMAPINFOHEADER& h, uint32_t available) {
  if (IsRunLengthCompression(h.biCompression)) return h.biSizeImage > 0 && h.biSizeImage <= available;
  const uint64_t stride = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const uint64_t rows = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
  return stride * rows <= available;
}

bool CompressionMatches(const BITMAPINFOHEADER& h) {
  switch (h.biCompression) {
    case BI_RGB:
      return true;
    case BI_BITFIELDS:
      return h.biBitCount == 16 || h.biBitCount == 32;
    case BI_RLE8:
      return h.biBitCount == 8 && h.biHeight > 0;
    case BI_RLE4:
      return h.biBitCount == 4 && h.biHeight > 0;
    default:
      return false;
  }
}

}  // namespace

bool IsRunLengthCompression(DWORD compression) { return compression == BI_RLE8 || compression == BI_RLE4; }

bool ParseDib(const uint8_t* data, uint32_t size, DibLayout* layout) {
  if (!data || size < kMinimumDibBytes) return false;
  // An aligned copy: the block may start anywhere.
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (!KnownHeaderSize(h.biSize)) return false;
  if (h.biWidth < 1 || h.biWidth > kMaximumSide) return false;
  if (h.biHeight == 0 || h.biHeight < -kMaximumSide || h.biHeight > kMaximumSide) return false;
  if (!KnownBitCount(h.biBitCount) || !CompressionMatches(h)) return false;
  const uint32_t colors = ColorCount(h);
  if (colors > 256) return false;
  const uint32_t headerBytes = (h.biSize == 40 && h.biCompression == BI_BITFIELDS) ? kBitfieldsHeaderBytes : h.biSize;
  const uint64_t tableEnd = uint64_t(headerBytes) + uint64_t(colors) * sizeof(RGBQUAD);
  if (tableEnd > size) return false;
  const uint32_t available = size - static_cast<uint32_t>(tableEnd);
  if (h.biSizeImage > available || !PixelsFit(h, available)) return false;
  layout->bitCount = h.biBitCount;
  layout->headerBytes = headerBytes;
  layout->colors = colors;
  layout->pixels = data + tableEnd;
  layout->pixelBytes = available;
  return true;
}

}  // namespace vel
