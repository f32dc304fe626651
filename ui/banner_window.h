#pragma once
// "VLSBMP": a static picture showing a bitmap of the resource container (the
// wizard's banners). The window text of the template is the bitmap's id (an
// ordinal); the window owns the bitmap (a DIB section) and its palette.
#include <windows.h>

#include <cstdint>

namespace vel {

inline constexpr const wchar_t* kBannerClass = L"VLSBMP";

// Style bits of the class (the low 16 bits of the window style).
enum BannerStyles : uint32_t {
  kBannerUnscaled = 0x0080,  // image sizes in stored pixels, not scaled to the display
  kBannerCentred = 0x0200,   // own size, centred; the margin takes the colour of a corner pixel
  kBannerTopLeft = 0x0800,   // own size at 0,0; the window takes the image's size
  kBannerSunken = 0x1000,    // WS_EX_CLIENTEDGE
};

// The two window slots: the bitmap and its palette (or none).
inline constexpr int kBannerBitmapSlot = 0;
inline constexpr int kBannerPaletteSlot = static_cast<int>(sizeof(LONG_PTR));

// The bitmap id that a creation name gives: an ordinal pointer, 0xFFFF
// followed by the id, or decimal digits ("#" first allowed); 0 for none.
uint16_t BannerBitmapId(const wchar_t* name);

// Registers the class for the executable's instance; false when that fails.
bool RegisterBannerClass(HINSTANCE instance);

LRESULT CALLBACK BannerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vel
