#pragma once
// Creating install folders: by a135 for the folders to install, and on
// demand for the folder of each file installed new and of each shortcut.
#include <windows.h>

#include <cstdint>

#include "containers/object_store.h"

namespace vel {

// String 265: the message shown when a folder cannot be created.
inline constexpr uint16_t kStringFolderNotCreated = 265;

// TrackFolderPath of FolderPath: kept (disposition 2) when RemoveAction is 0,
// otherwise temporary with FolderFlags bit 0 and owned without. Success sets
// InstallState 1. A failure shows string 265 (path, error, system error
// text; error icon, OK), sets InstallState -1 and returns the error.
DWORD CreateFolderItem(SetupDatabase& db, Record& folder);

// CreateFolderItem of the "fldr" record with the id; 3 when there is none.
DWORD CreateFolderById(SetupDatabase& db, uint64_t folderId);

}  // namespace vel
