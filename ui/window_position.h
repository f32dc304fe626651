#pragma once
// Placing windows: a position code puts a window's centre at a percentage of a
// reference rectangle (low 16 bits horizontal, high 16 bits vertical; 50 % /
// 50 % centres), optionally kept inside the primary display's work area.
#include <windows.h>

#include <cstdint>

namespace vel {

inline constexpr uint32_t MakePositionCode(uint32_t horizontal, uint32_t vertical) {
  return (vertical << 16) | (horizontal & 0xFFFF);
}
inline constexpr uint32_t kPositionCentre = MakePositionCode(50, 50);

enum PositionFlags : uint32_t {
  kClampShrink = 0x1,       // ClampToWorkArea: first shrink to at most the work area's size
  kPositionClamp = 0x2,     // keep the result inside the work area
  kPositionDesktop = 0x4,   // PositionWindow: measure against the desktop, not the parent
};

// Moves (and with kClampShrink first shrinks) rect into workArea: right edge,
// then left, then bottom, then top, so a rectangle larger than the area ends
// up at its left and top edges.
void ClampRect(RECT& rect, const RECT& workArea, uint32_t flags);
// The same against the primary display's work area; false when that is
// unavailable (the rectangle is then unchanged).
bool ClampToWorkArea(RECT& rect, uint32_t flags);

// Keeps the size of rect and moves it so that its centre lies at the code's
// percentages of reference (rounded multiply-divide; the halves rounded toward
// zero). With kPositionClamp the result is clamped to the work area.
void PositionRect(RECT& rect, const RECT& reference, uint32_t code, uint32_t flags);

// Moves window (no resizing, no z-order change, no activation) against its
// parent's window rectangle, or the desktop's with kPositionDesktop or when it
// has no parent (the owner counts as parent for pop-up windows).
bool PositionWindow(HWND window, uint32_t code, uint32_t flags);

// Moves window by (dx, dy) without resizing it, in its parent's client
// coordinates when it is a child.
bool MoveWindowBy(HWND window, int dx, int dy);

}  // namespace vel
