#pragma once
// The shell namespace in a tree view, for the folder browser: the folders
// below the desktop that are part of the file system or lead to it, hidden
// ones included, each level listed when its parent is first expanded.
#include <windows.h>

#include <shlobj.h>

#include <string>

namespace vel {

// Sets the system's small icons and lists the first level; the deepest
// parsable part of revealPath (when not empty) is expanded to and selected.
void FillFolderTree(HWND tree, const std::wstring& revealPath);

// The tree's notifications: lists the children on the first expansion, frees
// an item's data when it is deleted. False for notifications not handled.
bool HandleFolderTreeNotify(HWND tree, const NMHDR& header);

// The file-system path of the item, empty for a folder without one.
std::wstring FolderTreeItemPath(HWND tree, HTREEITEM item);

}  // namespace vel
