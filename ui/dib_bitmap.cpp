#include "ui/dib_bitmap.h"

#include <cstring>
#include <vector>

#include "ui/gdi_handles.h"

namespace vel {
namespace {

constexpr uint32_t kMinimumDibBytes = 44;
constexpr uint32_t kBitfieldsHeaderBytes = 52;  // a 40-byte header and its three masks
constexpr LONG kMaximumSide = 65535;

bool KnownHeaderSize(uint32_t size) { return size == 40 || size == 108 || size == 124; }
bool KnownBitCount(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
bool RunLength(DWORD compression) { return compression == BI_RLE8 || compression == BI_RLE4; }

uint32_t ColorCount(const BITMAPINFOHEADER& h) {
  if (h.biClrUsed) return h.biClrUsed;
  return h.biBitCount <= 8 ? 1u << h.biBitCount : 0;
}

// Whether the pixels the header describes lie inside the block: every row of
// an uncompressed DIB, the run-length data as biSizeImage counts it.
bool PixelsFit(const BITMAPINFOHEADER& h, uint32_t available) {
  if (RunLength(h.biCompression)) return h.biSizeImage > 0 && h.biSizeImage <= available;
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

RGBQUAD QuadOf(COLORREF color) {
  return RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0};
}
COLORREF ColorOf(const RGBQUAD& quad) { return RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue); }

// The colour-table index of the first pixel (the first byte of the pixels).
uint32_t FirstPixelIndex(const DibLayout& dib) {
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
  if (flags & LR_LOADTRANSPARENT) {
    const uint32_t index = FirstPixelIndex(dib);
    const int replacement = (flags & LR_LOADMAP3DCOLORS) ? COLOR_3DFACE : COLOR_WINDOW;
    if (index < dib.colors) table[index] = QuadOf(GetSysColor(replacement));
    return;
  }
  for (uint32_t i = 0; i < dib.colors; ++i) {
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
    header->biSizeImage = 0;
    // A DIB section holds plain pixels; the run-length source is unpacked into it.
    if (RunLength(header->biCompression)) header->biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(section.data()), DIB_RGB_COLORS, &bits,
                            nullptr, 0);
  }
  if (flags & LR_MONOCHROME) return CreateBitmap(width, height, 1, 1, nullptr);
  ScreenDc screen;
  return screen.get() ? CreateCompatibleBitmap(screen.get(), width, height) : nullptr;
}

}  // namespace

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

HBITMAP CreateBitmapFromDib(const uint8_t* data, uint32_t size, int width, int height, UINT flags) {
  DibLayout dib;
  if (!ParseDib(data, size, &dib)) return nullptr;
  const uint32_t infoBytes = dib.headerBytes + dib.colors * sizeof(RGBQUAD);
  std::vector<uint8_t> info(data, data + infoBytes);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  if ((flags & (LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS)) && header->biBitCount <= 8 && dib.pixelBytes > 0)
    MapColors(dib, flags, reinterpret_cast<RGBQUAD*>(info.data() + dib.headerBytes));

  const int dibHeight = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (width == 0) width = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : header->biWidth;
  if (height == 0) height = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : dibHeight;

  UniqueBitmap bitmap(MakeTarget(info, width, height, flags));
  if (!bitmap) return nullptr;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  {
    SelectedObject selected(dc.get(), bitmap.get());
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
  if (count == 0) return nullptr;
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(count);
  for (UINT i = 0; i < count; ++i)
    palette->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  return CreatePalette(palette);
}

}  // namespace vel
