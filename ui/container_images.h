#pragma once
// Bitmaps and image lists from the resource container (type 2 entries), and
// the images the Windows way for everything the container does not hold.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace vel {

// The type 2 entry (id, language argument) as a bitmap, through
// CreateBitmapFromDib. Null when it is missing or malformed, and for
// LR_LOADFROMFILE (the container holds no files).
HBITMAP LoadContainerBitmap(const uint8_t* container, uint16_t id, uint32_t language, int width, int height,
                            UINT flags);

// LoadImageW's arguments: with LR_LOADFROMFILE LoadImageW on the file;
// IMAGE_BITMAP from the run's container in the run's language (nameOrId an
// ordinal); icons and cursors with LoadImageW from the executable.
HANDLE LoadLocalizedBitmap(const wchar_t* nameOrId, UINT type, int width, int height, UINT flags);

// An image list of the bitmap's square images side by side (imageWidth 0: the
// bitmap's height, or the system icon width with LR_DEFAULTSIZE), masked by
// maskColor unless it is CLR_NONE. Only IMAGE_BITMAP; null when the bitmap or
// the list cannot be made.
HIMAGELIST CreateImageListFromBitmap(const uint8_t* container, uint16_t id, uint32_t language, int imageWidth,
                                     int grow, COLORREF maskColor, UINT type, UINT flags);

// The option-state images: ten square images, magenta transparent. Bitmap 1
// (16 pixels, 16 colours) below 24 bits per pixel, otherwise by scale: 6 (48
// pixels) from 300 %, 5 (40) from 250 %, 4 (32) from 200 %, 3 (24) from 150 %,
// else 2 (16).
inline constexpr COLORREF kStateImageMask = 0x00FF00FF;
uint16_t StateImageBitmapId(uint32_t colorBits, uint32_t scalePercent);
HIMAGELIST CreateStateImageList(const uint8_t* container, uint32_t language, uint32_t colorBits,
                                uint32_t scalePercent);

}  // namespace vel
