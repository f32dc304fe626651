/*
 * Walks the folder list to create or remove folders, and leaves each outcome in the record's
 * InstallState. The removing Execute marks a folder it could not delete as pending, and Commit
 * finds its work by that state alone, so it has nothing to do until Execute has run. All three
 * walks ask about cancellation before touching the next folder.
 */
#include "items/folder_actions.h"

#include "engine/cancel_query.h"
#include "items/folder_create.h"
#include "items/folder_records.h"
#include "items/folder_remove.h"
#include "items/item_actions.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// The RemoveFolderTree mode of a removal code, or -1 to leave the folder.
int RemoveModeOf(int32_t removeAction) {
  switch (removeAction) {
    case -1:
      return kRemoveTreeEmpty;
    case -2:
      return kRemoveTreeFiles;
    case -3:
      return kRemoveTreeFiles | kRemoveTreeSubfolders;
    // Mode 0 is a real mode (remove only when empty), so "leave it" has to be negative; the caller
    // tests for that before the cast to unsigned.
    default:
      return -1;
  }
}

}  // namespace

int32_t ExecuteCreateFolders(Record&, SetupDatabase& db, const EventBlock*) {
  for (Record* folder : db.folders) {
    if (PollCancel(true)) return kActionCancelled;
    if (RequestedAction(*folder) <= 0) continue;
    // ReportItemFailure is consulted only after a failure; when it answers false, the walk goes on
    // with the next folder.
    if (CreateFolderItem(db, *folder) != 0 && ReportItemFailure(kFailureClassFiles)) return kActionCancelled;
  }
  return kActionDone;
}

int32_t ExecuteRemoveFolders(Record&, SetupDatabase& db, const EventBlock*) {
  // The index is tested before it is decremented: three folders give 2, 1, 0, and an empty list
  // never enters the body.
  for (size_t i = db.folders.Count(); i-- > 0;) {
    if (PollCancel(true)) return kActionCancelled;
    Record& folder = *db.folders.Get(i);
    if (!ItemSelected(folder, ItemDirection::kRemove, true)) continue;
    int mode = RemoveModeOf(RequestedAction(folder));
    if (mode < 0) continue;
    const std::wstring& path = Get(folder, rec::fldr::FolderPath);
    if (RemoveFolderTree(path, static_cast<uint32_t>(mode)) == 0) {
      SetInstallState(folder, kItemNotInstalled);
    } else {
      // A later removing action may still take out what keeps it.
      SetInstallState(folder, kItemRemovalPending);
      TraceArgs(kTraceRemovalPostponed, path.c_str());
    }
  }
  return kActionDone;
}

int32_t CommitRemoveFolders(Record&, SetupDatabase& db, const EventBlock*) {
  for (size_t i = db.folders.Count(); i-- > 0;) {
    if (PollCancel(true)) return kActionCancelled;
    Record& folder = *db.folders.Get(i);
    if (InstallStateOf(folder) != kItemRemovalPending) continue;
    const std::wstring& path = Get(folder, rec::fldr::FolderPath);
    TraceArgs(kTraceRemovalRetried, path.c_str());
    // Retried as empty-only even when the folder's code asked for its contents to go, so whatever
    // was added since stays.
    RemoveFolderTree(path, kRemoveTreeEmpty);
    SetInstallState(folder, kItemNotInstalled);
  }
  return kActionDone;
}

}  // namespace vel
