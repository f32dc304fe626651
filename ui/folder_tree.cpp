/*
 * Fills a tree view with the shell's folders, one level at a time. FillFolderTree lists the
 * desktop's folders and then opens the levels down to the wanted path; other levels are listed
 * when the user expands them. Each item's lParam holds a FolderNode, whose flag keeps a level from
 * being listed twice. The nodes are freed on TVN_DELETEITEMW, so the parent window must pass the
 * tree's notifications to HandleFolderTreeNotify for as long as the tree exists.
 */
#include "ui/folder_tree.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "runtime/path_parts.h"

namespace vel {
namespace {

// SFGAO_FILESYSANCESTOR lets in folders that are not directories themselves but lead to some, such
// as the one holding the drives.
constexpr SFGAOF kWantedAttributes = SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER;
constexpr SHCONTF kEnumFlags = SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN;

// Each tree item owns the absolute identifier of its folder.
struct FolderNode {
  PIDLIST_ABSOLUTE id = nullptr;
  // Stays set even if nothing was found, so a folder's content is read once per item.
  bool listed = false;
};

FolderNode* NodeOf(HWND tree, HTREEITEM item) {
  TVITEMW query{};
  query.mask = TVIF_PARAM | TVIF_HANDLE;
  query.hItem = item;
  if (!item || !TreeView_GetItem(tree, &query)) return nullptr;
  return reinterpret_cast<FolderNode*>(query.lParam);
}

// The shell folder of an absolute identifier (the desktop for none or an empty one).
IShellFolder* BindFolder(PCIDLIST_ABSOLUTE id) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  // The desktop is the root of the namespace and is returned directly rather than bound to. In
  // either case the caller releases the folder.
  if (!id || ILIsEmpty(id)) return desktop;
  IShellFolder* folder = nullptr;
  if (FAILED(desktop->BindToObject(id, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder)))) folder = nullptr;
  desktop->Release();
  return folder;
}

// The identifier travels in the path parameter, which SHGFI_PIDL makes valid. A failure gives
// index 0, so the item is still inserted.
int IconOf(PCIDLIST_ABSOLUTE id, UINT extra) {
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(id), 0, &info, sizeof(info),
                      SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
    return 0;
  return info.iIcon;
}

void InsertFolder(HWND tree, HTREEITEM parent, IShellFolder& folder, PCIDLIST_ABSOLUTE parentId,
                  PITEMID_CHILD child, SFGAOF attributes) {
  STRRET name{};
  wchar_t text[MAX_PATH] = L"";
  if (FAILED(folder.GetDisplayNameOf(child, SHGDN_NORMAL, &name)) || FAILED(StrRetToBufW(&name, child, text, MAX_PATH)))
    return;
  // ILCombine allocates a new identifier, so the node depends on neither the parent's nor the
  // child's.
  auto* node = new FolderNode{ILCombine(parentId, child)};
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  insert.item.pszText = text;
  insert.item.lParam = reinterpret_cast<LPARAM>(node);
  insert.item.iImage = IconOf(node->id, 0);
  insert.item.iSelectedImage = IconOf(node->id, SHGFI_OPENICON);
  insert.item.cChildren = (attributes & SFGAO_HASSUBFOLDER) ? 1 : 0;
  // Without an item no TVN_DELETEITEMW will come for this node, so it is freed here.
  if (!node->id || !TreeView_InsertItem(tree, &insert)) {
    ILFree(node->id);
    delete node;
  }
}

// Lists the folders of parentId below parent, in the shell's order; a parent
// that has none loses its expand button.
void ListChildren(HWND tree, HTREEITEM parent, PCIDLIST_ABSOLUTE parentId) {
  IShellFolder* folder = BindFolder(parentId);
  IEnumIDList* children = nullptr;
  // Compared with S_OK because a folder with nothing to list may answer S_FALSE, a success code,
  // without an enumerator.
  if (folder && folder->EnumObjects(GetParent(tree), kEnumFlags, &children) == S_OK && children) {
    // The child is freed in the loop's step, so that the continue below frees it too.
    for (PITEMID_CHILD child = nullptr; children->Next(1, &child, nullptr) == S_OK; ILFree(child)) {
      // In and out: the call gets the attributes of interest and leaves those the folder has.
      SFGAOF attributes = kWantedAttributes;
      PCUITEMID_CHILD one[] = {child};
      if (FAILED(folder->GetAttributesOf(1, one, &attributes))) continue;
      if (attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR))
        InsertFolder(tree, parent, *folder, parentId, child, attributes);
    }
    children->Release();
  }
  if (folder) folder->Release();
  // The button was shown on the strength of SFGAO_HASSUBFOLDER, which can be set although no child
  // passed the filter. The zero cChildren in none removes it.
  if (parent != TVI_ROOT && !TreeView_GetChild(tree, parent)) {
    TVITEMW none{};
    none.mask = TVIF_CHILDREN | TVIF_HANDLE;
    none.hItem = parent;
    TreeView_SetItem(tree, &none);
  }
}

void ListOnce(HWND tree, HTREEITEM item) {
  FolderNode* node = NodeOf(tree, item);
  if (!node || node->listed) return;
  node->listed = true;
  ListChildren(tree, item, node->id);
}

// The identifier of the deepest part of path that the shell can parse.
PIDLIST_ABSOLUTE ParseDeepest(std::wstring path) {
  // The caller frees the identifier. If "C:\Apps" exists but "C:\Apps\New" does not, the second
  // try succeeds and the tree opens at "C:\Apps".
  while (!path.empty()) {
    PIDLIST_ABSOLUTE id = nullptr;
    if (SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &id, 0, nullptr)) && id) return id;
    CutToParent(path);
  }
  return nullptr;
}

// Expands level by level towards target and selects the folder reached.
void Reveal(HWND tree, PCIDLIST_ABSOLUTE target) {
  HTREEITEM reached = nullptr;
  // Moves down when the item is an ancestor of target, otherwise on to the next sibling. When the
  // siblings run out, reached is still the deepest ancestor found, and that one is selected.
  for (HTREEITEM item = TreeView_GetRoot(tree); item;) {
    FolderNode* node = NodeOf(tree, item);
    if (node && ILIsEqual(node->id, target)) {
      reached = item;
      break;
    }
    // FALSE accepts an ancestor at any distance, not just the direct parent.
    if (node && ILIsParent(node->id, target, FALSE)) {
      reached = item;
      // The children must exist before the expansion and before the step to the first child. An
      // expand notification that asks again stops at the listed flag.
      ListOnce(tree, item);
      TreeView_Expand(tree, item, TVE_EXPAND);
      item = TreeView_GetChild(tree, item);
    } else {
      item = TreeView_GetNextSibling(tree, item);
    }
  }
  if (reached) TreeView_SelectItem(tree, reached);
}

}  // namespace

void FillFolderTree(HWND tree, const std::wstring& revealPath) {
  SHFILEINFOW info{};
  // The system's shared image list, to which the indexes from IconOf refer; it is not ours to
  // destroy.
  auto icons = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (icons) TreeView_SetImageList(tree, icons, TVSIL_NORMAL);
  PIDLIST_ABSOLUTE desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
  ListChildren(tree, TVI_ROOT, desktop);
  // Can go at once, as the items hold combined copies.
  ILFree(desktop);
  if (revealPath.empty()) return;
  if (PIDLIST_ABSOLUTE target = ParseDeepest(revealPath)) {
    Reveal(tree, target);
    ILFree(target);
  }
}

bool HandleFolderTreeNotify(HWND tree, const NMHDR& header) {
  const auto& view = reinterpret_cast<const NMTREEVIEWW&>(header);
  switch (header.code) {
    case TVN_ITEMEXPANDINGW:
      // Collapsing needs no work, since the children stay in the tree.
      if (view.action & TVE_EXPAND) ListOnce(tree, view.itemNew.hItem);
      return true;
    case TVN_DELETEITEMW: {
      auto* node = reinterpret_cast<FolderNode*>(view.itemOld.lParam);
      if (node) ILFree(node->id);
      delete node;
      return true;
    }
    default:
      return false;
  }
}

std::wstring FolderTreeItemPath(HWND tree, HTREEITEM item) {
  FolderNode* node = NodeOf(tree, item);
  wchar_t path[MAX_PATH] = L"";
  // Fails for virtual folders, and the empty result tells the caller that there is no path to
  // show.
  if (!node || !SHGetPathFromIDListW(node->id, path)) return {};
  return path;
}

}  // namespace vel
