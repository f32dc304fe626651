/*
 * Skips needless text updates on a window and finds tree items by the value stored with them,
 * reading both from the controls at each call.
 */
#include "ui/window_text.h"

#include <cwchar>

namespace vel {
namespace {

// 1024 characters and the terminator.
constexpr int kComparedCells = 1025;

LPARAM ItemParam(HWND tree, HTREEITEM item) {
  TVITEMW facts{};
  facts.mask = TVIF_PARAM | TVIF_HANDLE;
  facts.hItem = item;
  return TreeView_GetItem(tree, &facts) ? facts.lParam : 0;
}

HTREEITEM FindBelow(HWND tree, HTREEITEM first, LPARAM param) {
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    if (ItemParam(tree, item) == param) return item;
    // An item's children are searched before its next sibling; the recursion goes as deep as the
    // tree, while siblings are handled by the loop.
    if (HTREEITEM found = FindBelow(tree, TreeView_GetChild(tree, item), param)) return found;
  }
  return nullptr;
}

}  // namespace

bool SetWindowTextIfChanged(HWND window, const wchar_t* text) {
  if (!text) text = L"";
  wchar_t current[kComparedCells] = {};
  GetWindowTextW(window, current, kComparedCells);
  if (std::wcsncmp(current, text, kComparedCells - 1) == 0) return false;
  return SetWindowTextW(window, text) != FALSE;
}

HTREEITEM FindTreeItemByParam(HWND tree, LPARAM param) { return FindBelow(tree, TreeView_GetRoot(tree), param); }

}  // namespace vel
