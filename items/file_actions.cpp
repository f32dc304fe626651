/*
 * Runs the install action for files and supplies the commit and rollback that work through the
 * action's ChangedItems. Until the run is settled, a file that was moved out of the way waits
 * under its SetAsidePath: commit deletes that copy, rollback moves it back to the target. Rollback
 * chooses what to undo by each item's Effect and reverses the shared DLL count along with it.
 */
#include "items/file_actions.h"

#include <string>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/product_host.h"
#include "engine/size_totals.h"
#include "items/file_sources.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/pending_deletes.h"
#include "items/shared_dlls.h"
#include "items/tracked_paths.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr uint32_t kModeRemove = 2;

// The target of a file whose new content waits for the next restart still
// holds the old content.
bool ReplacedAtRestart(const SetupDatabase& db, const Record& file) {
  // The owner must match too: a rename left waiting by another run says nothing about what this
  // run did to the target.
  const Record* tracked = FindRecord(db, Get(file, rec::file::TrackedRef), rec::fsta::kTag);
  return tracked && TrackStateOf(*tracked) == kTrackRenameAtRestart &&
         Get(*tracked, rec::fsta::OwnerRun) == CurrentRunId();
}

void MoveSetAsideBack(Record& file) {
  std::wstring& aside = ItemFields(file).SetAsidePath;
  if (aside.empty()) return;
  const std::wstring& target = Get(file, rec::file::TargetPath);
  if (MoveFileW(aside.c_str(), target.c_str())) {
    TraceArgs(kTraceSetAsideRestored, target.c_str(), aside.c_str());
  } else {
    TraceFormat(kTraceRestoreFailed, target.c_str(), aside.c_str(), static_cast<unsigned long>(GetLastError()));
  }
  // Cleared after a failed move as well, so a second pass does not try the same copy again.
  aside.clear();
}

void RestoreInstalled(SetupDatabase& db, Record& file) {
  const std::wstring& target = Get(file, rec::file::TargetPath);
  // The new file has to go before the old one returns, because MoveFileW does not overwrite an
  // existing target. When the replacement still waits for a restart, the target is the old file
  // and must not be deleted.
  if (!ReplacedAtRestart(db, file)) {
    DWORD error = DeleteMatchingFiles(db, target, file.id, nullptr, 0);
    TraceFormat(kTraceNewFileDeleted, target.c_str(), ItemFields(file).SetAsidePath.c_str(),
                static_cast<unsigned long>(error));
  }
  MoveSetAsideBack(file);
}

}  // namespace

int32_t FileProgressWeight(bool installing, uint32_t mode) {
  const bool removing = mode == kModeRemove;
  // The install action in mode 2 compares true with true and gets the minor band, 100; in mode 0
  // it compares true with false and gets 850.
  return installing != removing ? kFileProgressMajor : kFileProgressMinor;
}

int32_t ExecuteInstallFiles(Record& action, SetupDatabase& db, const EventBlock*) {
  HostBeginProgressBand(FileProgressWeight(true, HostSetupMode()), CurrentSizeTotals().InstallTotal);
  HostExtensionEvent(kEventInstallFilesBegin);
  PendingDeletesScope pendingDeletes;  // one read of the restart deletions serves every file
  const DWORD error = InstallFileSources(db, ChangedItems(action));
  // Sent before the error is looked at, so a cancelled or failed installation also gets its end
  // event.
  HostExtensionEvent(kEventInstallFilesEnd);
  // Tested first because ERROR_CANCELLED is nonzero and would otherwise come back as a fault.
  if (error == ERROR_CANCELLED) return kActionCancelled;
  return error ? kActionFault : kActionDone;
}

int32_t CommitFiles(Record& action, SetupDatabase& db, const EventBlock*) {
  PtrList<Record>& changed = ChangedItems(action);
  for (size_t i = changed.Count(); i-- > 0;) {
    Record& file = *changed.Get(i);
    std::wstring& aside = ItemFields(file).SetAsidePath;
    if (aside.empty()) continue;
    DeleteMatchingFiles(db, aside, file.id, nullptr, 0);
    TraceArgs(kTraceSetAsideDeleted, aside.c_str());
    aside.clear();
  }
  return kActionDone;
}

int32_t RollbackFiles(Record& action, SetupDatabase& db, const EventBlock*) {
  PtrList<Record>& changed = ChangedItems(action);
  for (size_t i = changed.Count(); i-- > 0;) {
    Record& file = *changed.Get(i);
    ItemRuntime& fields = ItemFields(file);
    switch (fields.Effect) {
      case ItemEffect::kCreated:
      case ItemEffect::kReplaced:
        RestoreInstalled(db, file);
        SharedDllDecrement(file);
        break;
      // The file on disk was left as it was, so only its shared count is taken back.
      case ItemEffect::kKept:
        SharedDllDecrement(file);
        break;
      case ItemEffect::kRemoved:
        MoveSetAsideBack(file);
        SharedDllIncrement(file);
        break;
      case ItemEffect::kRemovedUncounted:
        MoveSetAsideBack(file);
        break;
      case ItemEffect::kNone:
      case ItemEffect::kReinstalled:
        break;
    }
    fields.Effect = ItemEffect::kNone;  // undone: a second walk over the item finds nothing to undo
    SetInstallState(file, fields.PreviousState);
  }
  return kActionDone;
}

}  // namespace vel
