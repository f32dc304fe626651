#pragma once
// Locating and loading the setup data: the setup database from a file named
// by /d, from the setup's own archive, from a separate archive, or from a
// "Setup.dat" beside the program.
#include <windows.h>

#include "containers/object_store.h"

namespace vel {

enum class SetupFileKind : int {
  None = 0,          // reported as 11
  Database = 1,      // starts with "velB"
  ArchiveFile = 2,   // an archive volume header at the start
  Executable = 3,    // an executable whose locator names an appended archive
};

// Looks at the first 4096 bytes of the file through a read-only mapping.
// Kind None gives 11; mapping errors are returned as they are.
DWORD ClassifySetupFile(const wchar_t* path, SetupFileKind& kind);

// The record types are registered with the object store and the archive
// reader object is created (the last steps of the environment).
void InitSetupDataServices();
// Releases the database, the archive reader and the type registry.
void ReleaseSetupData();

// The database's installation time stamp is zero: it is the distribution
// package's own, not an installed copy.
bool IsFreshPackage(const SetupDatabase& db);

// The candidate is the /d path; without one the executable when it is or
// carries an archive, else "Setup.dat" in its folder. A database file or an
// archive is loaded, and the database must hold a product record (13).
// Success: trace 0x72006 with the path, SetupDataPath := it, 0. Failure:
// trace 0x7C001 "%s|%lu", message 485, exit code 5 (1223), 15 (6001, 6002) or
// 3, and the error.
DWORD LoadSetupData();

}  // namespace vel
