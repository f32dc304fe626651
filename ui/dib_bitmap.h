#pragma once
// Bitmaps made from packed device-independent bitmaps (header, colour table,
// pixels; no file header) as the resource container stores them. The bytes
// come from the package: every size and count is checked against the block
// before a pixel is read, and a malformed DIB gives no bitmap (no trace).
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

// A bitmap of width x height (0: the DIB's own size, or the system icon size
// with LR_DEFAULTSIZE) with the DIB drawn into it. flags as LoadImageW's:
// LR_MONOCHROME, LR_LOADTRANSPARENT, LR_DEFAULTSIZE, LR_LOADMAP3DCOLORS,
// LR_CREATEDIBSECTION. Null when the DIB is malformed or GDI refuses.
HBITMAP CreateBitmapFromDib(const uint8_t* data, uint32_t size, int width, int height, UINT flags);

// A logical palette with the colours of a DIB section's colour table; null
// when it has none.
HPALETTE CreatePaletteFromBitmap(HBITMAP bitmap);

}  // namespace vel
