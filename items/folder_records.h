#pragma once
// Folders ("fldr" install items): each folder's path is the value of a
// symbol, so that changing the symbol (the installation folder the user
// picks) moves everything below it. Path resolution fixes FolderPath and
// sorts the database's folder list by it, ignoring case, so that a folder
// always comes before the folders inside it: creating walks the list first
// to last, removing last to first.
//
// RemoveAction codes: -1 remove when empty, -2 delete the files directly
// inside and then remove when empty, -3 delete with everything inside,
// 0 and -4 to -6 leave it. Any positive InstallAction creates the folder.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "items/item_records.h"

namespace vel {

// FolderFlags bit 0: a folder the setup creates for it is deleted when the
// run ends.
inline constexpr uint32_t kFolderFlagTemporary = 0x1;

// Run-time fields of a folder.
struct FolderRuntime : ItemRuntime {
  Record* parent = nullptr;  // ParentRef, resolved when the database is indexed
};
FolderRuntime& FolderFields(Record& folder);

// ParentRef as a folder record (linked at indexing), or null.
Record* ParentFolder(Record& folder);

// One folder of path resolution:
// - a ParentRef that named no folder record: trace 0x7C036 "%s|%I64X"
//   (symbol, parent id) and false;
// - an installed folder (FolderPath set, InstallState above 0) keeps its path;
// - otherwise the symbol named FolderSymbol (none: trace 0x7C028 and false)
//   gives its expanded value, cleaned as a path; that becomes FolderPath and
//   the symbol's value; trace 0x70001 (symbol, path). A path that is not
//   empty and not IsAbsoluteVolumePath fails: trace 0x7C0F5 (symbol, path).
bool ResolveFolderPath(SetupDatabase& db, Record& folder);

// Every folder of the list in the order of their FolderSymbol names (case
// ignored), then the list sorted by FolderPath ignoring case. False at the
// first folder that fails (the path-resolution action then reports failure
// class 0x80000000 and returns -4); the list is not sorted then.
bool ResolveFolderPaths(SetupDatabase& db);

}  // namespace vel
