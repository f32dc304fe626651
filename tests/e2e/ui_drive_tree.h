#pragma once
// The tree view of another process (the option tree, the folder browser's
// folders): its items' texts and states are read through a block in that
// process, since TVM_GETITEMW carries pointers that no process boundary
// translates.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace vel::e2e {

struct TreeItem {
  HTREEITEM handle = nullptr;
  int depth = 0;
  std::wstring text;
  int image = -1;
  bool cut = false;
  bool selected = false;
};

// Every item, depth first, in the order the tree shows them.
std::vector<TreeItem> ReadTree(HWND tree);

// The first item whose text is `text` (exactly), or null.
HTREEITEM FindTreeItem(HWND tree, const std::wstring& text);

// Selects the item as a click on its label does (the page hears TVN_SELCHANGED).
bool SelectTreeItem(HWND tree, HTREEITEM item);

// Toggles the item as a person does from the keyboard: select it, press space.
bool ToggleTreeItem(HWND tree, HTREEITEM item);

}  // namespace vel::e2e
