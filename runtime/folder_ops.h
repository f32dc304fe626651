#pragma once
// Creating and removing folder trees, and the free space of a volume.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/text_view.h"

namespace vel {

enum CreateFolderFlags : unsigned {
  kFolderCreate = 1u << 0,  // create missing folders
  // Not creating: a missing folder ends the walk at the deepest existing one
  // instead of failing. In every case: the final folder must be writable.
  kFolderTolerateMissingTestWrite = 1u << 1,
  kFolderTestRead = 1u << 2,  // the final folder must be readable
};

// What CreateFolderPath reports for each step.
enum FolderStep : int {
  kFolderStepCreated = 2,
  kFolderStepExists = 1,  // an existing folder with more components after it
  kFolderStepLast = 0,    // the existing final folder
  kFolderStepMissing = -1,
  kFolderStepCreateFailed = -2,
  kFolderStepNotAFolder = -3,
  kFolderStepNotReadable = -4,
  kFolderStepNotWritable = -5,
};

// Receives the path up to the current component and the step's code.
using FolderCallback = std::function<void(const std::wstring& path, int code)>;

// The path is first cut to fit 260 cells.
inline constexpr size_t kFolderPathCells = 260;

// Walks the components after the root, creating them with kFolderCreate, and
// then tests the final folder as the flags ask. A component that exists but is
// no folder fails with 80 (ERROR_FILE_EXISTS). An empty path is success.
DWORD CreateFolderPath(TextView path, unsigned flags, const FolderCallback& callback = {});
// Creates the folder that is to hold the file.
DWORD CreateParentFolder(TextView filePath);

enum RemoveFolderFlags : unsigned {
  kRemoveFolderFiles = 1u << 0,       // delete the files inside first
  kRemoveFolderSubfolders = 1u << 1,  // with kRemoveFolderFiles: also the subfolders, with the same flags
  kRemoveFolderKeep = 1u << 2,        // keep the folder itself
};
// The first failure stops the removal and is returned; a missing folder or path
// is success. A linked subfolder (a reparse point) is unlinked, never entered.
DWORD RemoveFolder(const std::wstring& path, unsigned flags);

struct DiskSpace {
  uint64_t freeToCaller = 0;
  uint64_t total = 0;
  uint64_t totalFree = 0;
};
// The space on the volume of the path (its root with a trailing separator):
// GetDiskFreeSpaceExW when kernel32 has it, else DiskFreeSpaceClassic.
DWORD DiskFreeSpace(TextView path, DiskSpace& space);
// GetDiskFreeSpaceW: clusters x sectors per cluster x bytes per sector; both
// free values are the same. A null root is the current folder's volume.
DWORD DiskFreeSpaceClassic(const wchar_t* root, DiskSpace& space);

}  // namespace vel
