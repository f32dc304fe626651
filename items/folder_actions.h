#pragma once
// The folder actions: "a135" creates the folders to install (first to last
// of the sorted folder list), "a136" removes the folders to remove (last to
// first, so that inner folders go before the folders that hold them) and
// retries at commit those that still held something.
//
// a135 has no Commit and no Rollback: the folders it created are tracked
// paths, which the end of the run, the rollback and the uninstall deal with.
#include <windows.h>

#include <cstdint>

#include "containers/object_store.h"
#include "engine/action_handlers.h"

namespace vel {

// a135 Execute: PollCancel before each folder (-4 when it answers true);
// CreateFolderItem for each folder whose RequestedAction is positive; a
// failure is reported with failure class 1, -4 when that stops the run.
// 0 when every folder was visited.
int32_t ExecuteCreateFolders(Record& action, SetupDatabase& db, const EventBlock* context);

// a136 Execute: PollCancel before each folder; skips folders whose
// RequestedAction is not negative, kept ones (ItemFlags bit 0 under /u) and
// the codes -4 to -6 (the RemoveAction that planning requested);
// RemoveFolderTree with mode 0 for -1, 1 for -2, 3 for -3. Removed: InstallState 0; not removed: InstallState -2 and
// trace 0x70039 (path), to be retried at commit. Never fails: 0.
int32_t ExecuteRemoveFolders(Record& action, SetupDatabase& db, const EventBlock* context);

// a136 Commit: each folder in state -2, last to first: trace 0x7003A (path),
// RemoveFolderTree only when empty, InstallState 0 whatever the result.
int32_t CommitRemoveFolders(Record& action, SetupDatabase& db, const EventBlock* context);

inline constexpr ActionHandlerTable kCreateFoldersHandlers{ExecuteCreateFolders, nullptr, nullptr, nullptr};
inline constexpr ActionHandlerTable kRemoveFoldersHandlers{ExecuteRemoveFolders, CommitRemoveFolders, nullptr,
                                                           nullptr};

}  // namespace vel
