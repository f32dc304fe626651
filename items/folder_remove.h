#pragma once
// Removing an install folder.
#include <windows.h>

#include <cstdint>
#include <string>

namespace vel {

// RemoveFolderTree modes.
enum FolderRemoveMode : uint32_t {
  kRemoveTreeEmpty = 0,           // only when empty
  kRemoveTreeFiles = 1u << 0,     // delete the files directly inside first
  kRemoveTreeSubfolders = 1u << 1,  // also descend into the subfolders, with the same mode
};

// Deletes ".DS_Store" and "thumbs.db" in the folder (errors ignored: they
// never keep a folder alive), then the files and subfolders the mode asks
// for (the first failing deletion stops the walk), then the folder. A folder
// that does not exist counts as removed; an empty path is 87. Trace 0x7400B (path) on success,
// 0x7A00E "%s|%lu" on failure; returns the error.
DWORD RemoveFolderTree(const std::wstring& path, uint32_t mode);

}  // namespace vel
