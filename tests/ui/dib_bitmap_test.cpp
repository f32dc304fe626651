// What the load flags do to a DIB's colours and size, and the palette a
// banner takes on a display of 256 colours.
#include "ui/dib_bitmap.h"

#include <gtest/gtest.h>

#include "tests/ui/image_test_support.h"

namespace vel {
namespace {

// Index 0 in the first pixel; the 3-D greys elsewhere.
const std::vector<COLORREF> kTable = {RGB(1, 2, 3), RGB(0x80, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0), RGB(0xDF, 0xDF, 0xDF)};

// Pixel x of a 4 x 1 DIB has colour index x, except that the first pixel
// (the last row's first byte in a bottom-up DIB; one row here) is index 0.
std::string Greys() { return test::Dib8(4, 1, kTable, [](int x, int) { return uint8_t(x); }); }

COLORREF PixelOf(HBITMAP bitmap, int x) {
  test::Surface surface(4, 1);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(surface.dc(), 0, 0, 4, 1, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return surface.Pixel(x, 0);
}

TEST(DibBitmap, LoadFlagsRecolourTheColourTable) {
  const std::string dib = Greys();
  const auto* data = reinterpret_cast<const uint8_t*>(dib.data());
  struct Case {
    UINT flags;
    COLORREF expected[4];
  } cases[] = {
      {LR_CREATEDIBSECTION, {RGB(1, 2, 3), RGB(0x80, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0), RGB(0xDF, 0xDF, 0xDF)}},
      {LR_CREATEDIBSECTION | LR_LOADMAP3DCOLORS,
       {RGB(1, 2, 3), GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DLIGHT)}},
      // The first pixel's colour becomes the window's, the rest stays.
      {LR_CREATEDIBSECTION | LR_LOADTRANSPARENT,
       {GetSysColor(COLOR_WINDOW), RGB(0x80, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0), RGB(0xDF, 0xDF, 0xDF)}},
      // Both: the first pixel takes the 3-D face, the greys are left.
      {LR_CREATEDIBSECTION | LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS,
       {GetSysColor(COLOR_3DFACE), RGB(0x80, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0), RGB(0xDF, 0xDF, 0xDF)}},
  };
  for (const Case& c : cases) {
    HBITMAP bitmap = CreateBitmapFromDib(data, uint32_t(dib.size()), 0, 0, c.flags);
    ASSERT_NE(bitmap, nullptr) << std::hex << c.flags;
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(PixelOf(bitmap, x), c.expected[x]) << "flags 0x" << std::hex << c.flags << " pixel " << x << " "
                                                   << test::Hex(PixelOf(bitmap, x));
    DeleteObject(bitmap);
  }
  // The block itself is never changed.
  EXPECT_EQ(dib, Greys());
}

TEST(DibBitmap, TargetSizeAndKind) {
  const std::string dib = Greys();
  const auto* data = reinterpret_cast<const uint8_t*>(dib.data());
  struct Case {
    int width, height;
    UINT flags;
    int expectedWidth, expectedHeight, bits;
  } cases[] = {
      {0, 0, LR_CREATEDIBSECTION, 4, 1, 8},
      {8, 3, LR_CREATEDIBSECTION, 8, 3, 8},
      {0, 0, LR_DEFAULTSIZE | LR_MONOCHROME, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 1},
      {0, 5, LR_MONOCHROME, 4, 5, 1},
  };
  for (const Case& c : cases) {
    HBITMAP bitmap = CreateBitmapFromDib(data, uint32_t(dib.size()), c.width, c.height, c.flags);
    ASSERT_NE(bitmap, nullptr);
    BITMAP facts{};
    GetObjectW(bitmap, sizeof facts, &facts);
    EXPECT_EQ(facts.bmWidth, c.expectedWidth);
    EXPECT_EQ(facts.bmHeight, c.expectedHeight);
    EXPECT_EQ(facts.bmBitsPixel, c.bits);
    DeleteObject(bitmap);
  }
  // Without a DIB section or monochrome: the screen's format.
  HBITMAP screen = CreateBitmapFromDib(data, uint32_t(dib.size()), 0, 0, 0);
  ASSERT_NE(screen, nullptr);
  DIBSECTION section{};
  EXPECT_NE(GetObjectW(screen, sizeof section, &section), int(sizeof section)) << "not a DIB section";
  EXPECT_EQ(PixelOf(screen, 2), RGB(0xC0, 0xC0, 0xC0));
  DeleteObject(screen);
}

TEST(DibBitmap, PaletteHasOneEntryPerColour) {
  const std::string dib = Greys();
  HBITMAP bitmap = CreateBitmapFromDib(reinterpret_cast<const uint8_t*>(dib.data()), uint32_t(dib.size()), 0, 0,
                                       LR_CREATEDIBSECTION);
  HPALETTE palette = CreatePaletteFromBitmap(bitmap);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[4] = {};
  ASSERT_GE(GetPaletteEntries(palette, 0, 4, entries), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), kTable[i]);
    EXPECT_EQ(entries[i].peFlags, 0);
  }
  DeleteObject(palette);
  DeleteObject(bitmap);
  // A 24-bit DIB section has no colour table, so no palette.
  const std::string rgb = test::Dib24(2, 2, [](int, int) { return RGB(9, 9, 9); });
  bitmap = CreateBitmapFromDib(reinterpret_cast<const uint8_t*>(rgb.data()), uint32_t(rgb.size()), 0, 0,
                               LR_CREATEDIBSECTION);
  EXPECT_EQ(CreatePaletteFromBitmap(bitmap), nullptr);
  DeleteObject(bitmap);
  EXPECT_EQ(CreatePaletteFromBitmap(nullptr), nullptr);
}

}  // namespace
}  // namespace vel
