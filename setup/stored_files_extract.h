#pragma once
// The stored files of a package: helpers for the setup's own actions that
// follow the support files in the archive, one entry per "stof" record, and
// are extracted into the run's working folder at start-up.
#include <windows.h>

#include "containers/object_store.h"

namespace vel {

// Fresh packages only (0 otherwise): reads as many entries as the database
// header announces. An entry whose id names a "stof" record is extracted to
// the record's FileName in the working folder (0x74005) and the path stored
// in its ExtractedPath; one without a record is skipped (trace 0x70038 with
// its index). A header that cannot be read ends with trace 0x7C03B "%u|%lu"
// (index, error), an extraction error with 0x7C005 "%s|%lu"; both return it.
DWORD ExtractStoredFiles(SetupDatabase& db);

}  // namespace vel
