#pragma once
// The layout of a packed device-independent bitmap (header, colour table,
// pixels; no file header) as the resource container stores it. The bytes come
// from the package: every size and count is checked against the block before
// anything points into it. The builder runs the same checks, so that a bitmap
// the setup would refuse stops the build.
#include <windows.h>

#include <cstdint>

namespace vel {

// The DIB's facts once it passed the checks.
struct DibLayout {
  uint16_t bitCount = 0;
  uint32_t headerBytes = 0;  // header plus the three masks of a 40-byte BI_BITFIELDS header
  uint32_t colors = 0;       // entries of the colour table
  const uint8_t* pixels = nullptr;
  uint32_t pixelBytes = 0;   // bytes from the pixels to the end of the block
};

// False for a block shorter than 44 bytes, a header size other than 40, 108
// or 124, a width outside 1..65535, a height outside -65535..65535 or 0, a
// bit count other than 1, 4, 8, 16, 24 or 32, more than 256 colours, a colour
// table or biSizeImage that does not fit, a compression other than BI_RGB,
// BI_BITFIELDS and the run-length ones, and uncompressed rows (or run-length
// data) that reach past the block.
bool ParseDib(const uint8_t* data, uint32_t size, DibLayout* layout);

// BI_RLE8 and BI_RLE4: pixels as runs, counted by biSizeImage.
bool IsRunLengthCompression(DWORD compression);

}  // namespace vel
