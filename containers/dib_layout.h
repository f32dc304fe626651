#pragma once
// The layout of a packed device-independent bitmap (header, colour table,
// pixels; no file header) as the resource container stores it. The bytes come
// from the package: every size and count is checked against the block before
// anything points into it. The builder runs the same checks, so that a bitmap
// the setup would refuse stops the build.
#include <cstddef>
#include <cstdint>

namespace vel {

// The fields of the bitmap header as they stand in the block (the 40-byte
// info header that every known header size starts with; little-endian).
struct DibHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t colorsUsed;
  uint32_t colorsImportant;
};
inline constexpr size_t kDibInfoHeaderBytes = 40;
static_assert(sizeof(DibHeader) == kDibInfoHeaderBytes, "the header is read as it stands");
inline constexpr size_t kDibColorEntryBytes = 4;  // blue, green, red, reserved

// The compressions of the header's compression field.
inline constexpr uint32_t kDibRgb = 0;
inline constexpr uint32_t kDibRle8 = 1;
inline constexpr uint32_t kDibRle4 = 2;
inline constexpr uint32_t kDibBitfields = 3;

// The DIB's facts once it passed the checks.
struct DibLayout {
  uint16_t bitCount = 0;
  uint32_t headerBytes = 0;  // header plus the three masks of a 40-byte kDibBitfields header
  uint32_t colors = 0;       // entries of the colour table
  const uint8_t* pixels = nullptr;
  uint32_t pixelBytes = 0;   // bytes from the pixels to the end of the block
};

// False for a block shorter than 44 bytes, a header size other than 40, 108
// or 124, a width outside 1..65535, a height outside -65535..65535 or 0, a
// bit count other than 1, 4, 8, 16, 24 or 32, more than 256 colours, a colour
// table or sizeImage that does not fit, a compression other than kDibRgb,
// kDibBitfields and the run-length ones, and uncompressed rows (or run-length
// data) that reach past the block.
bool ParseDib(const uint8_t* data, uint32_t size, DibLayout* layout);

// kDibRle8 and kDibRle4: pixels as runs, counted by sizeImage.
bool IsRunLengthCompression(uint32_t compression);

}  // namespace vel
