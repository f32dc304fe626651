#pragma once
// The download actions: a209 (one file, Execute, Commit and Rollback) and
// a141 (the installation packages of a web package, Execute).
#include <cstdint>

#include "engine/action_handlers.h"

namespace vel {

// a209 "Downloading file": LastExitCode receives the outcome; always 0.
int32_t ExecuteDownloadFile(Record& action, SetupDatabase& db, const EventBlock* context);
// Deletes the file this action downloaded: on commit when marked temporary
// (download flag 0x10), on rollback always.
int32_t CommitDownloadFile(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t RollbackDownloadFile(Record& action, SetupDatabase& db, const EventBlock* context);

// a141 "Downloading installation packages": the main archive (ProductFlags
// bit 30) and the packages of the components to be installed that carry
// their own (ComponentFlags 0x10), from the product's DownloadUrl into the
// package's download folder below the product cache folder. -4 after the
// first failed package, else 0.
int32_t ExecuteDownloadPackages(Record& action, SetupDatabase& db, const EventBlock* context);

}  // namespace vel
