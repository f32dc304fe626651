#pragma once
// Bitmaps made from packed device-independent bitmaps (header, colour table,
// pixels; no file header) as the resource container stores them. The layout
// checks (containers/dib_layout.h) run before a pixel is read, and a malformed
// DIB gives no bitmap (no trace).
#include <windows.h>

#include <cstdint>

#include "containers/dib_layout.h"

namespace vel {

// A bitmap of width x height (0: the DIB's own size, or the system icon size
// with LR_DEFAULTSIZE) with the DIB drawn into it. flags as LoadImageW's:
// LR_MONOCHROME, LR_LOADTRANSPARENT, LR_DEFAULTSIZE, LR_LOADMAP3DCOLORS,
// LR_CREATEDIBSECTION. Null when the DIB is malformed or GDI refuses.
HBITMAP CreateBitmapFromDib(const uint8_t* data, uint32_t size, int width, int height, UINT flags);

// A logical palette with the colours of a DIB section's colour table; null
// when it has none.
HPALETTE CreatePaletteFromBitmap(HBITMAP bitmap);

}  // namespace vel
