/*
 * Reads and operates a tree view that belongs to another process. ReadTree walks the items through
 * one RemoteItem, whose block in that process carries each request and its answer, and
 * FindTreeItem searches the resulting snapshot. Selection needs no block, because its message
 * carries just an item handle; toggling selects first and then posts the space key.
 */
#include "tests/e2e/ui_drive_tree.h"

#include "runtime/handles.h"

namespace vel::e2e {
namespace {

constexpr size_t kTextCells = 1024;

// A TVITEMW followed by its text buffer, in the tree's process.
class RemoteItem {
 public:
  explicit RemoteItem(HWND tree) {
    DWORD processId = 0;
    GetWindowThreadProcessId(tree, &processId);
    process_.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
    // A process that cannot be opened leaves block_ empty; Read then fails for each item and
    // ReadTree returns an empty list.
    if (!process_) return;
    void* address = VirtualAllocEx(process_.get(), nullptr, sizeof(TVITEMW) + kTextCells * sizeof(wchar_t),
                                   MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    block_.reset(RemoteBlock{process_.get(), address});
  }

  bool Read(HWND tree, HTREEITEM handle, TreeItem* item) {
    if (!block_) return false;
    // An address in the tree's process: usable for pointer arithmetic and the process memory
    // calls, not to be dereferenced here. The structure has this build's layout, so both processes
    // need the same pointer size.
    auto* remote = static_cast<TVITEMW*>(block_.get().address);
    TVITEMW local{};
    local.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_IMAGE;
    local.hItem = handle;
    local.stateMask = TVIS_CUT | TVIS_SELECTED;
    local.pszText = reinterpret_cast<wchar_t*>(remote + 1);
    local.cchTextMax = static_cast<int>(kTextCells);
    if (!WriteProcessMemory(process_.get(), remote, &local, sizeof(local), nullptr)) return false;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote))) return false;
    std::wstring text(kTextCells, L'\0');
    if (!ReadProcessMemory(process_.get(), remote, &local, sizeof(local), nullptr) ||
        !ReadProcessMemory(process_.get(), remote + 1, text.data(), kTextCells * sizeof(wchar_t), nullptr))
      return false;
    // The search stops at 1023 cells, so the text ends inside the buffer even if no terminator
    // came back.
    text.resize(wcsnlen(text.c_str(), kTextCells - 1));
    item->handle = handle;
    item->text = text;
    item->image = local.iImage;
    item->cut = (local.state & TVIS_CUT) != 0;
    item->selected = (local.state & TVIS_SELECTED) != 0;
    return true;
  }

 private:
  // Declared before block_ so that it is destroyed after it: the block keeps the raw process
  // handle.
  UniqueHandle process_;
  UniqueRemoteBlock block_;
};

HTREEITEM Next(HWND tree, UINT relation, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

void Walk(HWND tree, RemoteItem& remote, HTREEITEM first, int depth, std::vector<TreeItem>* items) {
  for (HTREEITEM handle = first; handle; handle = Next(tree, TVGN_NEXT, handle)) {
    TreeItem item;
    // An item that cannot be read is left out together with its children; the walk goes on with
    // its next sibling.
    if (!remote.Read(tree, handle, &item)) continue;
    item.depth = depth;
    items->push_back(item);
    // Children follow their parent at once: A with child B, then C, gives A at 0, B at 1, C at 0.
    Walk(tree, remote, Next(tree, TVGN_CHILD, handle), depth + 1, items);
  }
}

}  // namespace

std::vector<TreeItem> ReadTree(HWND tree) {
  std::vector<TreeItem> items;
  RemoteItem remote(tree);
  Walk(tree, remote, Next(tree, TVGN_ROOT, nullptr), 0, &items);
  return items;
}

HTREEITEM FindTreeItem(HWND tree, const std::wstring& text) {
  for (const TreeItem& item : ReadTree(tree))
    if (item.text == text) return item.handle;
  return nullptr;
}

bool SelectTreeItem(HWND tree, HTREEITEM item) {
  return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

bool ToggleTreeItem(HWND tree, HTREEITEM item) {
  if (!SelectTreeItem(tree, item)) return false;
  // Posted like typed keys: the page's own message loop routes them.
  const LPARAM scan = MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC) << 16;
  // The low word is the repeat count 1, with the scan code above it; the key-up also sets bits 30
  // and 31, previously down and now released. True means that both messages were queued, not that
  // the page has handled them.
  return PostMessageW(tree, WM_KEYDOWN, VK_SPACE, scan | 1) &&
         PostMessageW(tree, WM_KEYUP, VK_SPACE, scan | 1 | (3u << 30));
}

}  // namespace vel::e2e
