// Position codes against reference rectangles, the work-area clamp and the
// placement of real windows against their owner or the desktop.
#include "ui/window_position.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

// Checks placing a rectangle by a percentage code, holding it inside an area, and doing the same
// with real windows. The two table tests copy each input first, because the functions change the
// rectangle in place, and compare all four edges, so an unwanted resize fails as well as a wrong
// position. The window tests create hidden popups through a fixture, position them and read the
// result back in screen coordinates. The fixture keeps the popup handles and destroys them after
// each test.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The code names where the centre goes, not the top left corner. With 25 and 75 the centre is 200
// + 400 x 25 % = 300 across and 100 + 300 x 75 % = 325 down, so a 100 x 50 rectangle starts at
// 250, 300. Codes 0 and 100 therefore let half of it hang outside the reference.
TEST(WindowPosition, PositionRectPutsTheCentreAtThePercentages) {
  struct Case {
    RECT rect;
    RECT reference;
    uint32_t code;
    RECT expected;
  } cases[] = {
      {{0, 0, 100, 50}, {200, 100, 600, 400}, kPositionCentre, {350, 225, 450, 275}},
      {{0, 0, 100, 50}, {200, 100, 600, 400}, MakePositionCode(0, 0), {150, 75, 250, 125}},
      {{0, 0, 100, 50}, {200, 100, 600, 400}, MakePositionCode(100, 100), {550, 375, 650, 425}},
      {{0, 0, 100, 50}, {200, 100, 600, 400}, MakePositionCode(25, 75), {250, 300, 350, 350}},
      // Odd sizes: the percentage rounds (333 x 50 % = 167), the half rounds toward zero (101 / 2 = 50).
      {{7, 9, 108, 40}, {0, 0, 333, 333}, kPositionCentre, {117, 152, 218, 183}},
      // The size is kept even when the rectangle is larger than the reference.
      {{0, 0, 800, 600}, {100, 100, 300, 200}, kPositionCentre, {-200, -150, 600, 450}},
  };
  for (const Case& c : cases) {
    RECT rect = c.rect;
    PositionRect(rect, c.reference, c.code, 0);
    EXPECT_TRUE(SameRect(rect, c.expected)) << Show(rect) << " for code 0x" << std::hex << c.code;
  }
}

// The order decides which edge wins when the rectangle does not fit. For -100..1900 in 0..1000 the
// right edge is pulled in first, giving -1000..1000, then the left edge, giving 0..2000. In the
// reverse order the right edge would be aligned instead.
TEST(WindowPosition, ClampMovesRightLeftBottomTopInThatOrder) {
  const RECT area{0, 0, 1000, 700};
  struct Case {
    RECT rect;
    uint32_t flags;
    RECT expected;
  } cases[] = {
      {{100, 100, 300, 200}, 0, {100, 100, 300, 200}},              // inside: unchanged
      {{900, 650, 1100, 750}, 0, {800, 600, 1000, 700}},            // beyond right and bottom
      {{-50, -20, 150, 80}, 0, {0, 0, 200, 100}},                   // before left and top
      {{-100, -100, 1900, 1300}, 0, {0, 0, 2000, 1400}},            // larger: aligned left and top
      {{-1000, -700, 1000, 700}, kClampShrink, {0, 0, 1000, 700}},  // twice the area, shrunk: the area
      {{500, 400, 2500, 1800}, kClampShrink, {0, 0, 1000, 700}},
  };
  for (const Case& c : cases) {
    RECT rect = c.rect;
    ClampRect(rect, area, c.flags);
    EXPECT_TRUE(SameRect(rect, c.expected)) << Show(c.rect) << " became " << Show(rect);
  }
}

TEST(WindowPosition, ClampToWorkAreaShrinksADoubleRectangleToTheWorkArea) {
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  const LONG w = area.right - area.left;
  const LONG h = area.bottom - area.top;
  // Twice the work area in both directions, starting half an area before it. For a width of 1920
  // at 0 this runs from -960 to 2880, so it sticks out on every side.
  RECT rect{area.left - w / 2, area.top - h / 2, area.left - w / 2 + 2 * w, area.top - h / 2 + 2 * h};
  ASSERT_TRUE(ClampToWorkArea(rect, kClampShrink));
  EXPECT_TRUE(SameRect(rect, area)) << Show(rect);
  // Positioning with the clamp flag keeps a corner position on the screen.
  RECT box{0, 0, 200, 100};
  // Without the clamp the centre would sit on the bottom right corner, leaving 100 of the width
  // and 50 of the height outside.
  PositionRect(box, area, MakePositionCode(100, 100), kPositionClamp);
  EXPECT_EQ(box.right, area.right);
  EXPECT_EQ(box.bottom, area.bottom);
}

class WindowPositionWindows : public ::testing::Test {
 protected:
  // A failed creation is recorded but does not end the test, so callers have to assert the handle
  // before they use it.
  HWND Popup(HWND owner, int x, int y, int w, int h) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, x, y, w, h, owner, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr) << "no window (is a display there?)";
    if (window) windows_.push_back(window);
    return window;
  }
  void TearDown() override {
    // Owned popups go before their owners. Destroying an owner destroys the windows it owns, and
    // their handles in the list would then be stale.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) DestroyWindow(*it);
  }
  static POINT Centre(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<HWND> windows_;
};

TEST_F(WindowPositionWindows, OwnedPopupIsCentredOnItsOwnerOrTheDesktop) {
  HWND owner = Popup(nullptr, 100, 80, 400, 300);
  HWND box = Popup(owner, 0, 0, 200, 100);
  ASSERT_TRUE(owner && box);
  ASSERT_TRUE(PositionWindow(box, kPositionCentre, 0));
  // The owner covers 100..500 and 80..380, which puts its centre at 300, 230.
  EXPECT_EQ(Centre(box).x, 300);
  EXPECT_EQ(Centre(box).y, 230);
  RECT size{};
  GetWindowRect(box, &size);
  EXPECT_EQ(size.right - size.left, 200);  // moved, not resized
  EXPECT_EQ(size.bottom - size.top, 100);

  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  // The box still has its owner here, so the flag has to take precedence over it.
  ASSERT_TRUE(PositionWindow(box, kPositionCentre, kPositionDesktop));
  EXPECT_EQ(Centre(box).x, (desktop.left + desktop.right) / 2);
  EXPECT_EQ(Centre(box).y, (desktop.top + desktop.bottom) / 2);
  // A window without owner measures against the desktop.
  HWND alone = Popup(nullptr, 5, 5, 100, 60);
  ASSERT_TRUE(PositionWindow(alone, MakePositionCode(0, 0), 0));
  GetWindowRect(alone, &size);
  // The centre lies on the desktop corner, so half of the 100 x 60 window is beyond it: 50 to the
  // left and 30 above.
  EXPECT_EQ(size.left, desktop.left - 50);
  EXPECT_EQ(size.top, desktop.top - 30);
}

TEST_F(WindowPositionWindows, ChildIsPlacedInItsParentsClientCoordinates) {
  HWND parent = Popup(nullptr, 100, 100, 400, 300);
  ASSERT_NE(parent, nullptr);
  // Not entered in the fixture's list, because a child is destroyed together with its parent.
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(PositionWindow(child, kPositionCentre, 0));
  // The borderless parent has its client area at 100, 100, so the child belongs at 150, 125 inside
  // it and its centre at 300, 250 on the screen. Using screen coordinates for the move would add
  // the parent's origin a second time.
  EXPECT_EQ(Centre(child).x, 300);
  EXPECT_EQ(Centre(child).y, 250);
}

}  // namespace
}  // namespace vel
