#pragma once
// The step every file to install goes through before its source delivers the
// new content: the decision, the file's state, what a kept file still needs
// (pending deletions cleared, its shared count, its backup) and the folder of
// a file installed new.
#include <string>

#include "containers/object_store.h"
#include "runtime/ptr_list.h"

namespace vel {

// DecideFileInstall, then by decision:
//   0 skip: trace 0x7204B;
//   1 keep: trace 0x7204C, PreviousState := InstallState, InstallState 3,
//     appended to changed, ClearPendingDeletes, SharedDllIncrement,
//     BackupBeforeReplace;
//   2 replace: trace 0x7204D, PreviousState, InstallState 2,
//     BackupBeforeReplace;
//   3 install new: trace 0x7204E, PreviousState, InstallState 1, the file's
//     folder created with tracking (a missing folder record traces 0x7E000
//     "%016I64X" with FolderRef).
// For 2 and 3 the file's name is shown as the progress item. Returns the
// decision: only 2 and 3 want the new content at TemporaryPathOf(file).
// placedAhead: a placement worker found the target absent and its folder
// present (PlaceNewFileAhead); neither is probed again.
int PrepareFileInstall(SetupDatabase& db, Record& file, PtrList<Record>& changed, bool placedAhead = false);

// "<TargetPath>._tm", where a source writes the new content.
std::wstring TemporaryPathOf(const Record& file);

}  // namespace vel
