#pragma once
// A two-colour gradient through msimg32.dll's GradientFill, bound by name
// once per run (a failed lookup is not repeated).
#include <windows.h>

namespace vel {

// Draws from colour a at the top-left corner to b at the bottom-right one,
// top to bottom when vertical, else left to right, and returns 1; fills the
// rectangle with the brush and returns 0 when the function is missing or the
// colours are equal.
int FillGradient(HDC dc, const RECT& rect, bool vertical, COLORREF a, COLORREF b, HBRUSH brush);

}  // namespace vel
