// The small operations the pages share: moving by an offset, setting a text
// only when it changes, finding a tree item by its parameter, the display
// scaling and the gradient fill.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/image_test_support.h"
#include "ui/display_facts.h"
#include "ui/gradient_fill.h"
#include "ui/window_position.h"
#include "ui/window_text.h"

namespace vel {
namespace {

// The fixture gives each test a hidden parent window at a known place on the screen. Destroying it
// takes the controls made in it along, so the tests do not clean up after themselves. The display
// facts are reset because the scaling test changes them.
class WindowHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree view class must be registered before a test can create a window of it.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 100, 100, 300, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UiDisplay() = DisplayFacts{};
  }
  HWND parent_ = nullptr;
};

TEST_F(WindowHelpers, MoveWindowByKeepsTheSizeInTheParentsCoordinates) {
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 10, 20, 30, 40, parent_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(MoveWindowBy(child, 5, -7));
  RECT rect{};
  GetWindowRect(child, &rect);
  // Both corners are mapped in one call from the screen to the parent's client area, which has no
  // border: (10 + 5, 20 - 7) gives (15, 13).
  MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 15);
  EXPECT_EQ(rect.top, 13);
  EXPECT_EQ(rect.right - rect.left, 30);
  EXPECT_EQ(rect.bottom - rect.top, 40);
  // A top-level window has no parent to map to, so the offset applies to the screen position: 100
  // - 50 and 100 + 10.
  ASSERT_TRUE(MoveWindowBy(parent_, -50, 10));
  GetWindowRect(parent_, &rect);
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 110);
  EXPECT_FALSE(MoveWindowBy(nullptr, 1, 1));
}

TEST_F(WindowHelpers, TextIsSetOnlyWhenItChanges) {
  HWND edit = CreateWindowExW(0, L"EDIT", L"same", WS_CHILD, 0, 0, 50, 20, parent_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
  // The result tells whether the text was set, which is how the test sees that an equal text is
  // left alone.
  EXPECT_FALSE(SetWindowTextIfChanged(edit, L"same"));
  EXPECT_TRUE(SetWindowTextIfChanged(edit, L"other"));
  EXPECT_TRUE(SetWindowTextIfChanged(edit, nullptr));
  EXPECT_EQ(GetWindowTextLengthW(edit), 0);
  EXPECT_FALSE(SetWindowTextIfChanged(edit, L"")) << "null and empty are the same text";
  // Only the first 1024 characters are compared.
  std::wstring longText(1100, L'a');
  EXPECT_TRUE(SetWindowTextIfChanged(edit, longText.c_str()));
  std::wstring changedTail = longText;
  // Index 1050 lies behind the compared part, so this text counts as unchanged.
  changedTail[1050] = L'b';
  EXPECT_FALSE(SetWindowTextIfChanged(edit, changedTail.c_str()));
}

TEST_F(WindowHelpers, TreeItemsAreFoundDepthFirst) {
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD, 0, 0, 100, 100, parent_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(tree, nullptr);
  // TVI_LAST keeps siblings in the order of the calls, which the expected search order relies on.
  // The const_cast is there because the structure has a non-const text pointer; inserting only
  // reads it.
  auto insert = [tree](HTREEITEM parent, LPARAM param) {
    TVINSERTSTRUCTW item{};
    item.hParent = parent;
    item.hInsertAfter = TVI_LAST;
    item.item.mask = TVIF_PARAM | TVIF_TEXT;
    item.item.pszText = const_cast<wchar_t*>(L"x");
    item.item.lParam = param;
    return TreeView_InsertItem(tree, &item);
  };
  // The tree is 1 with child 7 and grandchild 9, then a second root 7 with child 9. The parameters
  // 7 and 9 occur twice on purpose, to show which one is met first.
  HTREEITEM a = insert(TVI_ROOT, 1);
  HTREEITEM a1 = insert(a, 7);
  insert(a1, 9);
  HTREEITEM b = insert(TVI_ROOT, 7);
  HTREEITEM b1 = insert(b, 9);
  EXPECT_EQ(FindTreeItemByParam(tree, 1), a);
  EXPECT_EQ(FindTreeItemByParam(tree, 7), a1) << "the child of the first root comes before the second root";
  // The handle of the first 9 was not kept, so the test rules out the second one.
  EXPECT_NE(FindTreeItemByParam(tree, 9), b1);
  EXPECT_EQ(FindTreeItemByParam(tree, 42), nullptr);
}

TEST_F(WindowHelpers, ScalingFollowsTheResolutionRounded) {
  // 499 at 120 dpi is 623.75 and becomes 624. 3 gives 3.75, so 4, and -3 must give -4: adding a
  // half before a division that cuts towards zero would return -3.
  struct Case {
    uint32_t dpi;
    int value, scaled;
  } cases[] = {{96, 499, 499}, {120, 499, 624}, {144, 58, 87}, {192, 173, 346}, {120, 3, 4}, {120, -3, -4}};
  for (const Case& c : cases) {
    UiDisplay().dpiX = UiDisplay().dpiY = c.dpi;
    EXPECT_EQ(ScaleX(c.value), c.scaled) << c.dpi << " dpi, " << c.value;
    EXPECT_EQ(ScaleY(c.value), c.scaled);
  }
  // Different values for the two directions show that neither function reads the other's
  // resolution.
  UiDisplay().dpiX = 96;
  UiDisplay().dpiY = 192;
  EXPECT_EQ(ScaleX(10), 10);
  EXPECT_EQ(ScaleY(10), 20);
}

TEST_F(WindowHelpers, GradientRunsFromTheFirstColourToTheSecond) {
  test::Surface surface(100, 10);
  HBRUSH grey = CreateSolidBrush(RGB(50, 50, 50));
  const RECT rect{0, 0, 100, 10};
  // The result is 1 when a gradient was drawn and 0 when the brush was used.
  ASSERT_EQ(FillGradient(surface.dc(), rect, false, RGB(0, 0, 0), RGB(200, 100, 0), grey), 1);
  // Red rises by 2 per column: about 4 at column 2, 100 at column 50 and 194 at column 97. The
  // limits leave room for rounding.
  EXPECT_LT(GetRValue(surface.Pixel(2, 5)), 10);
  EXPECT_GT(GetRValue(surface.Pixel(97, 5)), 190);
  EXPECT_NEAR(GetRValue(surface.Pixel(50, 5)), 100, 6);
  EXPECT_NEAR(GetGValue(surface.Pixel(50, 5)), 50, 6);
  ASSERT_EQ(FillGradient(surface.dc(), rect, true, RGB(0, 0, 0), RGB(0, 0, 250), grey), 1);
  EXPECT_EQ(surface.Pixel(10, 0), surface.Pixel(90, 0)) << "vertical: each row one colour";
  EXPECT_LT(GetBValue(surface.Pixel(10, 0)), GetBValue(surface.Pixel(10, 9)));
  // The same colour twice: the brush.
  EXPECT_EQ(FillGradient(surface.dc(), rect, true, RGB(9, 9, 9), RGB(9, 9, 9), grey), 0);
  // The grey has to replace the gradient left by the call before, so this pixel proves that the
  // brush really painted.
  EXPECT_EQ(surface.Pixel(50, 5), RGB(50, 50, 50));
  DeleteObject(grey);
}

}  // namespace
}  // namespace vel
