#pragma once
// App Paths entries: "Software\Microsoft\Windows\CurrentVersion\App Paths\
// <file name>" under HKEY_LOCAL_MACHINE (HKEY_CURRENT_USER when the product
// puts its App Paths per user, PerUserMask bit 8), whose default value is the
// installed path and whose "Path" value, when the package gives one, the
// folders the program needs on its search path. What a change found is
// handed back, so that a rollback puts exactly that back.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "items/registry_saved_value.h"

namespace vel {

struct AppPathChange {
  bool changed = false;     // the entry was written (register) or deleted (unregister)
  std::wstring key;         // the entry's registry path
  std::wstring createdKey;  // the topmost key the register created (empty: the entry existed)
  int32_t view = 4;         // the reported view the change was made in
  SavedValue before;        // the default value as it was
  SavedValue beforePath;    // the "Path" value as it was
};

// Writes the entry for path: the default value path, "Path" = pathText (no
// "Path" value when it is empty). False when the key cannot be created.
bool RegisterAppPath(SetupDatabase& db, const std::wstring& path, const std::wstring& pathText, AppPathChange& change);

// Deletes the entry of path's file name (in the view that holds it). False
// when the App Paths key cannot be opened.
bool UnregisterAppPath(SetupDatabase& db, const std::wstring& path, AppPathChange& change);

// Undoes what either recorded in change.
void UndoAppPathChange(const AppPathChange& change);

}  // namespace vel
