/*
 * Checks a packed bitmap from its header outwards: first the header fields, then the end of the
 * colour table, then the pixels in what remains. Each step relies on the limits set by the one
 * before. The layout is filled only after the last check, and its pixels point into the caller's
 * block, which must outlive it.
 */
#include "containers/dib_layout.h"

#include <cstring>

namespace vel {
namespace {

constexpr uint32_t kMinimumDibBytes = 44;
constexpr uint32_t kBitfieldsHeaderBytes = 52;  // a 40-byte header and its three masks
constexpr int32_t kMaximumSide = 65535;

bool KnownHeaderSize(uint32_t size) { return size == 40 || size == 108 || size == 124; }
bool KnownBitCount(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Without an explicit count, up to 8 bits per pixel imply a full table, 256 entries for 8 bits;
// deeper bitmaps get none.
uint32_t ColorCount(const DibHeader& h) {
  if (h.colorsUsed) return h.colorsUsed;
  return h.bitCount <= 8 ? 1u << h.bitCount : 0;
}

// Whether the pixels the header describes lie inside the block: every row of
// an uncompressed DIB, the run-length data as sizeImage counts it.
bool PixelsFit(const DibHeader& h, uint32_t available) {
  if (IsRunLengthCompression(h.compression)) return h.sizeImage > 0 && h.sizeImage <= available;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, hence 32 bytes. The largest
  // permitted bitmap exceeds 32 bits in total, so the product is taken in 64.
  const uint64_t stride = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
  const uint64_t rows = h.height < 0 ? uint64_t(-int64_t(h.height)) : uint64_t(h.height);
  return stride * rows <= available;
}

bool CompressionMatches(const DibHeader& h) {
  switch (h.compression) {
    case kDibRgb:
      return true;
    case kDibBitfields:
      return h.bitCount == 16 || h.bitCount == 32;
    case kDibRle8:
      return h.bitCount == 8 && h.height > 0;
    case kDibRle4:
      return h.bitCount == 4 && h.height > 0;
    default:
      return false;
  }
}

}  // namespace

bool IsRunLengthCompression(uint32_t compression) { return compression == kDibRle8 || compression == kDibRle4; }

bool ParseDib(const uint8_t* data, uint32_t size, DibLayout* layout) {
  if (!data || size < kMinimumDibBytes) return false;
  // An aligned copy: the block may start anywhere.
  DibHeader h;
  std::memcpy(&h, data, sizeof h);
  if (!KnownHeaderSize(h.size)) return false;
  if (h.width < 1 || h.width > kMaximumSide) return false;
  if (h.height == 0 || h.height < -kMaximumSide || h.height > kMaximumSide) return false;
  if (!KnownBitCount(h.bitCount) || !CompressionMatches(h)) return false;
  const uint32_t colors = ColorCount(h);
  if (colors > 256) return false;
  // The larger headers have room for the masks inside; only the 40-byte one is followed by them.
  const uint32_t headerBytes = (h.size == 40 && h.compression == kDibBitfields) ? kBitfieldsHeaderBytes : h.size;
  const uint64_t tableEnd = uint64_t(headerBytes) + uint64_t(colors) * kDibColorEntryBytes;
  if (tableEnd > size) return false;
  const uint32_t available = size - static_cast<uint32_t>(tableEnd);
  if (h.sizeImage > available || !PixelsFit(h, available)) return false;
  layout->bitCount = h.bitCount;
  layout->headerBytes = headerBytes;
  layout->colors = colors;
  layout->pixels = data + tableEnd;
  layout->pixelBytes = available;
  return true;
}

}  // namespace vel
