#pragma once
// Registration of the folders and shortcuts with the rest of the setup, made
// once at start-up after the record types are registered and before a
// database is indexed: the run-time fields of "fldr" and "shct" records, the
// link resolver that the indexing calls for every "fldr", "file" and "shct"
// record (a folder's ParentRef and a shortcut's FolderRef become pointers;
// file records keep their ids), and the handler tables of a135, a136, a117
// and a118.
#include <windows.h>

#include "containers/object_store.h"

namespace vel {

// The resolver given to SetItemLinkResolver.
void LinkFolderItems(SetupDatabase& db, Record& item);

// Returns the first error of the registrations (the others are still made).
DWORD BindFolderItems();

}  // namespace vel
