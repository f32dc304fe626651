/*
 * Shows one container bitmap in a window of its own class, which must be registered before such a
 * window is created. WM_NCCREATE turns the creation name into an id, loads the bitmap and keeps it
 * with its palette in the two window slots. WM_CREATE then applies the edge and the size, the
 * paint and palette handlers read the slots, and WM_NCDESTROY frees what they hold. With no bitmap
 * the slots stay zero and the client area is painted as plain button face.
 */
#include "ui/banner_window.h"

#include "containers/resource_strings.h"
#include "ui/container_images.h"
#include "ui/dib_bitmap.h"
#include "ui/display_facts.h"
#include "ui/gdi_handles.h"

namespace vel {
namespace {

HBITMAP BannerBitmap(HWND window) {
  return reinterpret_cast<HBITMAP>(GetWindowLongPtrW(window, kBannerBitmapSlot));
}
HPALETTE BannerPalette(HWND window) {
  return reinterpret_cast<HPALETTE>(GetWindowLongPtrW(window, kBannerPaletteSlot));
}
uint32_t BannerStyle(HWND window) { return static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE)) & 0xFFFF; }
bool Mirrored(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0; }

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP facts{};
  GetObjectW(bitmap, sizeof facts, &facts);
  return SIZE{facts.bmWidth, facts.bmHeight};
}

// The image's size on the screen: scaled to the display unless kBannerUnscaled.
SIZE ImageSize(HBITMAP bitmap, uint32_t style) {
  SIZE size = BitmapSize(bitmap);
  if (!(style & kBannerUnscaled)) size = SIZE{ScaleX(size.cx), ScaleY(size.cy)};
  return size;
}

void OnNcCreate(HWND window, CREATESTRUCTW& create) {
  const uint16_t id = BannerBitmapId(create.lpszName);
  HBITMAP bitmap = id ? LoadContainerBitmap(RunContainer(), id, RunLanguageArgument(), 0, 0, LR_CREATEDIBSECTION)
                      : nullptr;
  // A missing id or a failed load does not stop the creation; the later handlers test for the
  // empty slot.
  if (!bitmap) return;
  HPALETTE palette = CreatePaletteFromBitmap(bitmap);
  // A display of 8 bits or fewer needs some palette to show colours well, so a bitmap that yields
  // none gets the halftone one.
  if (!palette && UiDisplay().colorBits <= 8) {
    ScreenDc screen;
    palette = CreateHalftonePalette(screen.get());
  }
  SetWindowLongPtrW(window, kBannerBitmapSlot, reinterpret_cast<LONG_PTR>(bitmap));
  SetWindowLongPtrW(window, kBannerPaletteSlot, reinterpret_cast<LONG_PTR>(palette));
  const uint32_t style = static_cast<uint32_t>(create.style) & 0xFFFF;
  if (style & kBannerTopLeft) {
    const SIZE size = ImageSize(bitmap, style);
    create.cx = size.cx;
    create.cy = size.cy;
  }
  if (style & kBannerSunken) create.dwExStyle |= WS_EX_CLIENTEDGE;
}

// What the creation parameters asked for, applied to the window itself: the
// system has placed it before WM_NCCREATE.
void OnCreate(HWND window) {
  HBITMAP bitmap = BannerBitmap(window);
  if (!bitmap) return;
  const uint32_t style = BannerStyle(window);
  UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE;
  if (style & kBannerSunken) {
    SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // The system keeps using the old frame after a style change until SWP_FRAMECHANGED makes it
    // work out the client area again.
    flags |= SWP_FRAMECHANGED;
  }
  SIZE size{};
  if (style & kBannerTopLeft) {
    // The client area takes the image's size; a sunken edge comes on top.
    size = ImageSize(bitmap, style);
    RECT frame{0, 0, size.cx, size.cy};
    // Reads the extended style back after the edge was added above, so the order matters: with an
    // edge of 2 pixels a side, a 300 by 60 image gives a 304 by 64 window.
    AdjustWindowRectEx(&frame, GetWindowLongW(window, GWL_STYLE), FALSE, GetWindowLongW(window, GWL_EXSTYLE));
    size = SIZE{frame.right - frame.left, frame.bottom - frame.top};
    flags &= ~SWP_NOSIZE;
  }
  if ((flags & SWP_FRAMECHANGED) || !(flags & SWP_NOSIZE)) SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, flags);
}

void OnNcDestroy(HWND window) {
  if (HBITMAP bitmap = BannerBitmap(window)) DeleteObject(bitmap);
  if (HPALETTE palette = BannerPalette(window)) DeleteObject(palette);
  // Cleared so that a later read of the slots cannot find a deleted handle.
  SetWindowLongPtrW(window, kBannerBitmapSlot, 0);
  SetWindowLongPtrW(window, kBannerPaletteSlot, 0);
}

LRESULT OnQueryNewPalette(HWND window) {
  HPALETTE palette = BannerPalette(window);
  if (!palette) return 1;
  HDC dc = GetDC(window);
  HPALETTE previous = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  SelectPalette(dc, previous, FALSE);
  ReleaseDC(window, dc);
  // Realizing may have mapped the colours to other system entries, so the whole window is painted
  // again.
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

void OnPaletteChanged(HWND window) {
  HPALETTE palette = BannerPalette(window);
  if (!palette) return;
  HDC dc = GetDC(window);
  // TRUE selects it as a background palette, which takes the entries left over instead of pushing
  // out those of the active window. UpdateColors then remaps the pixels already on the screen
  // without a repaint.
  HPALETTE previous = SelectPalette(dc, palette, TRUE);
  RealizePalette(dc);
  UpdateColors(dc);
  SelectPalette(dc, previous, TRUE);
  ReleaseDC(window, dc);
}

// Where the image goes in the client area.
RECT ImageRect(HWND window, HBITMAP bitmap) {
  RECT client{};
  GetClientRect(window, &client);
  const uint32_t style = BannerStyle(window);
  // With neither style the image is stretched over the whole client area.
  if (!(style & (kBannerCentred | kBannerTopLeft))) return client;
  const SIZE size = ImageSize(bitmap, style);
  LONG left = 0, top = 0;
  if (style & kBannerCentred) {
    // In a client area 400 wide an image of 300 starts at 50; one of 500 starts at -50 and loses
    // 50 on both sides.
    left = (client.right - size.cx) / 2;
    top = (client.bottom - size.cy) / 2;
  }
  return RECT{left, top, left + size.cx, top + size.cy};
}

// The colour of the image's top-left pixel (top-right in a mirrored window),
// as the palette's nearest entry when there is one.
COLORREF MarginColor(HBITMAP bitmap, HPALETTE palette, bool mirrored) {
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return GetSysColor(COLOR_BTNFACE);
  SelectedObject selected(dc.get(), bitmap);
  const SIZE size = BitmapSize(bitmap);
  const COLORREF color = GetPixel(dc.get(), mirrored ? size.cx - 1 : 0, 0);
  if (!palette) return color;
  // The index refers to the palette selected in the target context, so Paint keeps that palette
  // selected until the margin is filled.
  return PALETTEINDEX(GetNearestPaletteIndex(palette, color));
}

void FillMargin(HWND window, HDC dc, HBITMAP bitmap, HPALETTE palette, const RECT& image) {
  // Cutting the image out of the clip region lets the fill cover the whole client rectangle
  // without touching the picture. An empty region afterwards means there is no margin to paint.
  // The caller's RestoreDC undoes the clipping.
  ExcludeClipRect(dc, image.left, image.top, image.right, image.bottom);
  RECT client{};
  GetClientRect(window, &client);
  RECT box{};
  if (GetClipBox(dc, &box) == NULLREGION) return;
  if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT) return;
  if (BannerStyle(window) & kBannerCentred) {
    UniqueBrush brush(CreateSolidBrush(MarginColor(bitmap, palette, Mirrored(window))));
    FillRect(dc, &client, brush.get());
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
}

void Paint(HWND window, HDC dc, const RECT& update) {
  HBITMAP bitmap = BannerBitmap(window);
  if (!bitmap) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  HPALETTE palette = BannerPalette(window);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, update.left, update.top, update.right, update.bottom);
  HPALETTE previous = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  const RECT image = ImageRect(window, bitmap);
  const SIZE source = BitmapSize(bitmap);
  UniqueMemoryDc memory(CreateCompatibleDC(dc));
  if (memory) {
    SelectedObject selected(memory.get(), bitmap);
    // Shrinking then drops surplus rows and columns; the default mode would combine them bitwise
    // and spoil the colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    // A mirrored device context would mirror the image too: drawn from its
    // right edge with a negative width, it keeps its own orientation.
    const bool mirrored = Mirrored(window);
    const LONG x = mirrored ? image.right : image.left;
    // An image from 10 to 110 is drawn mirrored from x 110 with width -100.
    const LONG width = mirrored ? image.left - image.right : image.right - image.left;
    StretchBlt(dc, x, image.top, width, image.bottom - image.top, memory.get(), 0, 0, source.cx, source.cy, SRCCOPY);
  }
  FillMargin(window, dc, bitmap, palette, image);
  if (previous) SelectPalette(dc, previous, FALSE);
  RestoreDC(dc, saved);
}

LRESULT OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc) Paint(window, dc, ps.rcPaint);
  EndPaint(window, &ps);
  return 0;
}

// WM_PRINTCLIENT: the same picture into a device context of the caller's.
LRESULT OnPrintClient(HWND window, HDC dc) {
  RECT client{};
  GetClientRect(window, &client);
  Paint(window, dc, client);
  return 0;
}

}  // namespace

uint16_t BannerBitmapId(const wchar_t* name) {
  if (!name) return 0;
  // Must come first: an ordinal is no readable address, so looking at name[0] would crash.
  if (IS_INTRESOURCE(name)) return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
  if (name[0] == 0xFFFF) return static_cast<uint16_t>(name[1]);
  const wchar_t* digits = name[0] == L'#' ? name + 1 : name;
  uint32_t id = 0;
  for (const wchar_t* p = digits; *p; ++p) {
    if (*p < L'0' || *p > L'9') return 0;
    id = id * 10 + static_cast<uint32_t>(*p - L'0');
    // Checked after each digit, so id is at most 65535 before the next multiplication and cannot
    // overflow 32 bits. "#120" gives 120, "65536" gives 0, and so does "#" alone.
    if (id > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(id);
}

bool RegisterBannerClass(HINSTANCE instance) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  // The image's place depends on the client size, so a change of width or height must repaint
  // everything.
  type.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  type.lpfnWndProc = BannerWindowProc;
  // Room for both slots; the system sets these bytes to zero, which the handlers take as no bitmap
  // and no palette.
  type.cbWndExtra = 2 * sizeof(LONG_PTR);
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = kBannerClass;
  return RegisterClassExW(&type) != 0;
}

LRESULT CALLBACK BannerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      OnNcCreate(window, *create);
      // The id is no text of the window's: the default processing gets none.
      CREATESTRUCTW textless = *create;
      textless.lpszName = nullptr;
      return DefWindowProcW(window, message, wParam, reinterpret_cast<LPARAM>(&textless));
    }
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_NCDESTROY:
      OnNcDestroy(window);
      break;
    case WM_NCHITTEST:
      // Passes mouse input on to the window of the same thread beneath the picture.
      return HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    // Nothing is erased here because Paint covers the image and its margin itself, which avoids
    // flicker.
    case WM_ERASEBKGND:
      return 0;
    case WM_QUERYNEWPALETTE:
      return OnQueryNewPalette(window);
    case WM_PALETTECHANGED:
      // Realizing a palette can send this message again, so reacting to the window's own change
      // could loop.
      if (reinterpret_cast<HWND>(wParam) != window) OnPaletteChanged(window);
      return 0;
    case WM_PAINT:
      return OnPaint(window);
    case WM_PRINTCLIENT:
      return OnPrintClient(window, reinterpret_cast<HDC>(wParam));
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vel
