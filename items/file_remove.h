#pragma once
// The handler table of "a116", which removes the files: Execute and Rollback
// are the file actions' (file_actions.h); its Commit deletes the set-aside
// copies with workers.
#include "containers/object_store.h"
#include "engine/action_handlers.h"
#include "items/file_actions.h"

namespace vel {

// Commit of a116: what CommitFiles does (each SetAsidePath deleted last to
// first, trace 0x7400B or the failure's lines, then 0x7403D), with the
// deletions of the plain copies done by workers ahead of their turn; the
// trace lines and the records of failures come in the same order. Without
// workers (RemovalWorkers) it is CommitFiles.
int32_t CommitRemovedFiles(Record& action, SetupDatabase& db, const EventBlock* context);

inline constexpr ActionHandlerTable kRemoveFilesHandlers{ExecuteRemoveFiles, CommitRemovedFiles, RollbackFiles,
                                                         nullptr};

}  // namespace vel
