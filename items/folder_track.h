#pragma once
// Creating a folder with its missing parents and remembering, as tracked
// paths, exactly the folders that had to be created, so that a rollback,
// an uninstall or the end of the run removes those and nothing that was
// there before.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"

namespace vel {

// What becomes of the folders created.
enum FolderDisposition : uint32_t {
  kFolderOwned = 0,      // TrackState 4: removed (when empty) on rollback and uninstall
  kFolderTemporary = 1,  // TrackState 2: removed with its contents when the run ends
  kFolderKept = 2,       // TrackState 5: never removed by the tracking
};

// An empty path: 87. An existing folder: 0 and nothing tracked. An existing
// file: trace 0x7A029 "%s|%d" (path, -3) and 80. Otherwise each folder
// created becomes a tracked folder (ItemRef kTrackedFolder) in the state of
// the disposition, outer folders first, trace 0x74007 (path) for each; a
// step that fails traces 0x7A029 (path, step code). A failure returns its
// error, traced 0x7C008 "%s|%lu". A disposition above 2 is 87.
DWORD TrackFolderPath(SetupDatabase& db, const std::wstring& path, uint32_t disposition);

}  // namespace vel
