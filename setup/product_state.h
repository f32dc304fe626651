#pragma once
// The installed product's state in its registry key (the key that 411
// UninstallRegPath names): "VezPath", the archive that installed the product,
// and the "States" subkey with the remembered selection of every user option.
// A committed registration writes them; every later run reads "VezPath" back
// at start-up and the option selection reads "States". The key is opened in
// registry view 1 when ProductFlags bit 12 is set (created in the 32-bit
// view), else in view 0 (created in the 64-bit view).
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "runtime/handles.h"

namespace vel {

// The expanded value of 411 UninstallRegPath (empty when the database has none).
std::wstring ProductKeyPath(SetupDatabase& db);
// The registry view of the product key: 1 with ProductFlags bit 12, else 0.
int32_t ProductKeyView(const SetupDatabase& db);
// The product record's ProductKeyName (empty without a product record).
std::wstring ProductKeyName(const SetupDatabase& db);

// Opens the key of path in the product key's view with access; with create,
// a missing key is created in that view's creation view. Returns the registry
// error (3 for an empty path or an unknown root).
DWORD OpenInProductView(const SetupDatabase& db, const std::wstring& path, REGSAM access, bool create, UniqueKey& key);
// The same for the product key itself.
DWORD OpenProductKey(SetupDatabase& db, REGSAM access, bool create, UniqueKey& key);

// The start-up hook of InitSymbols: opens the product key for reading (a
// failure traces 0x72035 "%s|%s|%lu" with ProductKeyName, key path and
// error, and leaves everything as it is); when archivePath is empty, reads
// "VezPath" into it and sets 524 VezPath; traces 0x72036 "%s|%s|%s|%lu"
// (name, key path, archive path, result of the read; 0 when nothing was read).
void LoadArchivePath(SetupDatabase& db, std::wstring& archivePath);

// Opens or creates the product key and writes "VezPath" = archivePath as a
// string; traces 0x74030 "%s|%s" (ProductKeyName, key path) or, when the key
// does not open, 0x7A01A "%s|%s|%lu". True when the key opened.
bool SaveArchivePath(SetupDatabase& db, const std::wstring& archivePath);

// Opens or creates "States" below the product key and, for every component
// (children before parents), writes the DWORD value Name = Selection when the
// component is a user option (ComponentFlags bit 2) and deletes the value
// Name otherwise. Nothing when the key cannot be opened.
void SaveComponentStates(SetupDatabase& db);

// Reads "States" (nothing when it is missing): every user option without a
// Condition whose DWORD value Name reads takes it, at most 4, as Selection;
// traces 0x7002A "%s|%d|%lu" (name, old Selection, new). Components with a
// Condition keep the state their condition gives.
void LoadComponentStates(SetupDatabase& db);

}  // namespace vel
