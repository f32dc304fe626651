/*
 * Places rectangles and windows, working in screen coordinates and converting to the parent's
 * client coordinates just before the move. The rectangle functions change the RECT they are given
 * and move no window. PositionWindow reads the window's rectangle, lets PositionRect compute the
 * new one, which may pass through ClampToWorkArea and ClampRect, and then applies the origin
 * alone.
 */
#include "ui/window_position.h"

namespace vel {

void ClampRect(RECT& rect, const RECT& area, uint32_t flags) {
  if (flags & kClampShrink) {
    if (rect.right - rect.left > area.right - area.left) rect.right = rect.left + (area.right - area.left);
    if (rect.bottom - rect.top > area.bottom - area.top) rect.bottom = rect.top + (area.bottom - area.top);
  }
  // The later shift wins. With an area from 0 to 1000 and a rectangle from 900 to 2100, the first
  // shift gives -200 to 1000 and the second 0 to 1200, so the overhang stays at the right.
  if (rect.right > area.right) OffsetRect(&rect, area.right - rect.right, 0);
  if (rect.left < area.left) OffsetRect(&rect, area.left - rect.left, 0);
  if (rect.bottom > area.bottom) OffsetRect(&rect, 0, area.bottom - rect.bottom);
  if (rect.top < area.top) OffsetRect(&rect, 0, area.top - rect.top);
}

bool ClampToWorkArea(RECT& rect, uint32_t flags) {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return false;
  ClampRect(rect, area, flags);
  return true;
}

void PositionRect(RECT& rect, const RECT& reference, uint32_t code, uint32_t flags) {
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  // With a reference from 0 to 1920, a width of 400 and 50 percent, left is 960 - 200 = 760.
  const LONG left = reference.left + MulDiv(reference.right - reference.left, static_cast<int>(code & 0xFFFF), 100) -
                    width / 2;
  const LONG top = reference.top + MulDiv(reference.bottom - reference.top, static_cast<int>(code >> 16), 100) -
                   height / 2;
  rect = RECT{left, top, left + width, top + height};
  if (flags & kPositionClamp) ClampToWorkArea(rect, flags);
}

bool PositionWindow(HWND window, uint32_t code, uint32_t flags) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  HWND parent = GetParent(window);
  RECT reference{};
  // The desktop also steps in when the parent's rectangle cannot be read.
  if ((flags & kPositionDesktop) || !parent || !GetWindowRect(parent, &reference)) {
    GetWindowRect(GetDesktopWindow(), &reference);
  }
  PositionRect(rect, reference, code, flags);
  POINT origin{rect.left, rect.top};
  // A child window is moved in its parent's client coordinates.
  if (parent && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) MapWindowPoints(nullptr, parent, &origin, 1);
  return SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool MoveWindowBy(HWND window, int dx, int dy) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  POINT origin{rect.left + dx, rect.top + dy};
  HWND parent = GetParent(window);
  if (parent && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) MapWindowPoints(nullptr, parent, &origin, 1);
  return SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

}  // namespace vel
