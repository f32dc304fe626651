/*
 * Draws a packed DIB into a new GDI bitmap and builds palettes from DIB sections.
 * CreateBitmapFromDib checks the layout, copies header and colour table, recolours that copy if
 * asked, makes the target and stretches the pixels into it. Recolouring has to come before
 * MakeTarget, because a DIB section takes its colour table from the same copy. The pixels are read
 * straight from the caller's data, which must stay valid during the call.
 */
#include "ui/dib_bitmap.h"

#include <cstring>
#include <vector>

#include "ui/gdi_handles.h"

namespace vel {
namespace {

RGBQUAD QuadOf(COLORREF color) {
  return RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0};
}
COLORREF ColorOf(const RGBQUAD& quad) { return RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue); }

// The colour-table index of the first pixel (the first byte of the pixels).
uint32_t FirstPixelIndex(const DibLayout& dib) {
  // The leftmost pixel sits in the highest bits: a first byte of 0xA3 gives index 1 at 1 bit per
  // pixel, 10 at 4 bits and 163 at 8 bits.
  const uint8_t first = dib.pixels[0];
  switch (dib.bitCount) {
    case 1:
      return first >> 7;
    case 4:
      return first >> 4;
    default:
      return first;
  }
}

// LR_LOADTRANSPARENT and LR_LOADMAP3DCOLORS recolour the colour table of a
// DIB of up to 8 bits per pixel, in a copy of header and table.
void MapColors(const DibLayout& dib, UINT flags, RGBQUAD* table) {
  // With LR_LOADTRANSPARENT only the first pixel's colour changes; LR_LOADMAP3DCOLORS then merely
  // picks the replacement and the greys below stay.
  if (flags & LR_LOADTRANSPARENT) {
    const uint32_t index = FirstPixelIndex(dib);
    const int replacement = (flags & LR_LOADMAP3DCOLORS) ? COLOR_3DFACE : COLOR_WINDOW;
    // A table may have fewer entries than the bit depth allows, so the index can lie beyond it.
    if (index < dib.colors) table[index] = QuadOf(GetSysColor(replacement));
    return;
  }
  for (uint32_t i = 0; i < dib.colors; ++i) {
    // Read once before the tests, so an entry just replaced by a system colour is not matched
    // again as another grey.
    const COLORREF color = ColorOf(table[i]);
    if (color == RGB(0x80, 0x80, 0x80)) table[i] = QuadOf(GetSysColor(COLOR_3DSHADOW));
    if (color == RGB(0xC0, 0xC0, 0xC0)) table[i] = QuadOf(GetSysColor(COLOR_3DFACE));
    if (color == RGB(0xDF, 0xDF, 0xDF)) table[i] = QuadOf(GetSysColor(COLOR_3DLIGHT));
  }
}

HBITMAP MakeTarget(const std::vector<uint8_t>& info, int width, int height, UINT flags) {
  if (flags & LR_CREATEDIBSECTION) {
    std::vector<uint8_t> section = info;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(section.data());
    header->biWidth = width;
    header->biHeight = height;
    // The source's byte count does not fit the new dimensions; zero leaves the size to GDI.
    header->biSizeImage = 0;
    // A DIB section holds plain pixels; the run-length source is unpacked into it.
    if (IsRunLengthCompression(header->biCompression)) header->biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(section.data()), DIB_RGB_COLORS, &bits,
                            nullptr, 0);
  }
  if (flags & LR_MONOCHROME) return CreateBitmap(width, height, 1, 1, nullptr);
  // Compatible with the screen, since a fresh memory DC would give a monochrome bitmap.
  ScreenDc screen;
  return screen.get() ? CreateCompatibleBitmap(screen.get(), width, height) : nullptr;
}

}  // namespace

HBITMAP CreateBitmapFromDib(const uint8_t* data, uint32_t size, int width, int height, UINT flags) {
  DibLayout dib;
  if (!ParseDib(data, size, &dib)) return nullptr;
  // With 40 header bytes and 16 colours this is 40 + 16 * 4 = 104 bytes.
  const uint32_t infoBytes = dib.headerBytes + dib.colors * sizeof(RGBQUAD);
  std::vector<uint8_t> info(data, data + infoBytes);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  if ((flags & (LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS)) && header->biBitCount <= 8 && dib.pixelBytes > 0)
    MapColors(dib, flags, reinterpret_cast<RGBQUAD*>(info.data() + dib.headerBytes));

  // A negative height marks a top-down DIB. The header keeps its sign for the drawing, while sizes
  // use the positive value.
  const int dibHeight = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (width == 0) width = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : header->biWidth;
  if (height == 0) height = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : dibHeight;

  UniqueBitmap bitmap(MakeTarget(info, width, height, flags));
  if (!bitmap) return nullptr;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  {
    SelectedObject selected(dc.get(), bitmap.get());
    // Drops surplus rows and columns instead of combining their pixels, so shrinking does not mix
    // colours.
    SetStretchBltMode(dc.get(), COLORONCOLOR);
    if (StretchDIBits(dc.get(), 0, 0, width, height, 0, 0, header->biWidth, dibHeight, dib.pixels,
                      reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY) == 0)
      return nullptr;
  }
  return bitmap.release();
}

HPALETTE CreatePaletteFromBitmap(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  RGBQUAD colors[256];
  UINT count = 0;
  {
    SelectedObject selected(dc.get(), bitmap);
    count = GetDIBColorTable(dc.get(), 0, 256, colors);
  }
  // Zero entries is the normal answer for a bitmap that is no DIB section or has more than 8 bits
  // per pixel.
  if (count == 0) return nullptr;
  // LOGPALETTE already contains one entry, so the block has room for one more than count.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(count);
  for (UINT i = 0; i < count; ++i)
    palette->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  return CreatePalette(palette);
}

}  // namespace vel
