#pragma once
// The setup database as a file: loading one database file ("Setup.dat" or a
// copy extracted from an archive) and saving the database into the product
// cache folder at the end of an installation.
#include <windows.h>

#include "containers/object_store.h"

namespace vel {

// Reads the stream into a new database, indexes it (symbols sorted by name,
// files by key), traces every variable as 0x70000 (name, value; "*HIDDEN*"
// for hidden ones) and copies the header's package identifier into
// SetupState. The object store's errors are returned unchanged; a database
// that cannot be allocated gives 14. On failure out stays empty.
DWORD LoadDatabaseFile(const wchar_t* path, DatabasePtr& out);

// Traces every variable as 0x70000 (name, value; "*HIDDEN*" for hidden ones).
void TraceVariables(const SetupDatabase& db);

// Replaces the file at path (clearing the read-only and system attributes of
// an earlier save), writes the stream and marks the file read-only and
// system; traces 0x72007 with the path. On failure: trace 0x7C002 "%s|%lu",
// message 486, exit code 4, and the error is returned. The folder must exist.
DWORD SaveSetupDatabase(const wchar_t* path, SetupDatabase& db);

}  // namespace vel
