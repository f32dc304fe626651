/*
 * Paints a rectangle with a two-colour gradient through a function bound by name, and falls back
 * to the plain brush when the lookup or the call fails or the colours are equal.
 */
#include "ui/gradient_fill.h"

#include "runtime/system_library.h"

namespace vel {
namespace {

using GradientFillFn = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// Looked up on first use; the library stays loaded for the run.
GradientFillFn BoundGradientFill() {
  static bool looked = false;
  static GradientFillFn fill = nullptr;
  if (!looked) {
    // Set before the lookup, so that a failed one is remembered and not tried again.
    looked = true;
    if (HMODULE library = LoadSystemLibrary(L"msimg32.dll", kLibInSystemFolder, nullptr))
      fill = ResolveExportAs<GradientFillFn>(library, "GradientFill");
  }
  return fill;
}

// The channels are 16 bits wide, so an 8-bit value goes in the high byte: 0x80 becomes 0x8000.
TRIVERTEX Vertex(LONG x, LONG y, COLORREF color) {
  return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(color) << 8), static_cast<COLOR16>(GetGValue(color) << 8),
                   static_cast<COLOR16>(GetBValue(color) << 8), 0};
}

}  // namespace

int FillGradient(HDC dc, const RECT& rect, bool vertical, COLORREF a, COLORREF b, HBRUSH brush) {
  GradientFillFn fill = a != b ? BoundGradientFill() : nullptr;
  if (fill) {
    TRIVERTEX corners[2] = {Vertex(rect.left, rect.top, a), Vertex(rect.right, rect.bottom, b)};
    GRADIENT_RECT span{0, 1};
    if (fill(dc, corners, 2, &span, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H)) return 1;
  }
  FillRect(dc, &rect, brush);
  return 0;
}

}  // namespace vel
