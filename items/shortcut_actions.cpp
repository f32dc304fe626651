/*
 * Runs the create and remove passes over the shortcut records and later settles them by commit or
 * rollback. The passes leave their results in the action's changed list and in each record's
 * Effect and SetAsidePath, and the settling functions decide from these what to delete or move
 * back. So a pass has to run before either of them. Both clear SetAsidePath once a copy has been
 * dealt with.
 */
#include "items/shortcut_actions.h"

#include <vector>

#include "engine/cancel_query.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/shortcut_records.h"
#include "items/tracked_paths.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// Extension library events around the creating and the removing.
constexpr uint32_t kEventCreateShortcutsBegin = 16;
constexpr uint32_t kEventCreateShortcutsEnd = 17;
constexpr uint32_t kEventRemoveShortcutsBegin = 24;
constexpr uint32_t kEventRemoveShortcutsEnd = 25;

// The shortcuts in record order, gathered first: creating one may add
// records (tracked folders) to the table.
std::vector<Record*> Shortcuts(SetupDatabase& db) {
  std::vector<Record*> shortcuts;
  ForEachRecord(db, rec::shct::kTag, [&shortcuts](Record& record) {
    shortcuts.push_back(&record);
    return true;
  });
  return shortcuts;
}

}  // namespace

int32_t ExecuteCreateShortcuts(Record& action, SetupDatabase& db, const EventBlock*) {
  // Cancelling is asked about before the begin event, so a cancelled action sends neither event.
  if (PollCancel(true)) return kActionCancelled;
  HostExtensionEvent(kEventCreateShortcutsBegin);
  PtrList<Record>& changed = ChangedItems(action);
  for (Record* shortcut : Shortcuts(db)) {
    if (!ItemSelected(*shortcut, ItemDirection::kInstall, false)) continue;
    // Zero also covers a shortcut skipped for an empty or missing target, so such a skip is not
    // reported. When the report does not ask to stop, the loop goes on with the next shortcut.
    if (CreateShortcut(db, *shortcut, changed) != 0 && ReportItemFailure(kFailureClassShortcuts)) {
      return kActionFault;
    }
  }
  HostExtensionEvent(kEventCreateShortcutsEnd);
  return kActionDone;
}

int32_t ExecuteRemoveShortcuts(Record& action, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  HostExtensionEvent(kEventRemoveShortcutsBegin);
  for (Record* shortcut : Shortcuts(db)) {
    if (!ItemSelected(*shortcut, ItemDirection::kRemove, true)) continue;
    // The result is not needed: without a folder, a path saved earlier still stands and is used
    // below.
    ResolveShortcutPath(db, *shortcut);
    const std::wstring& path = Get(*shortcut, rec::shct::ShortcutPath);
    DWORD error = 0;
    if (SetShortcutAside(*shortcut, &error)) {
      TraceArgs(kTraceShortcutSetAside, path.c_str(), ShortcutFields(*shortcut).SetAsidePath.c_str());
    } else {
      // SetAsidePath is filled only by a successful move, so the name is built again for the
      // trace.
      std::wstring aside = path + kShortcutSetAsideSuffix;
      TraceFormat(kTraceShortcutSetAsideFailed, path.c_str(), aside.c_str(), static_cast<unsigned long>(error));
    }
    NoteItemChanged(action, *shortcut);
    NoteItemEffect(*shortcut, ItemEffect::kRemoved, kItemNotInstalled);
  }
  HostExtensionEvent(kEventRemoveShortcutsEnd);
  return kActionDone;
}

int32_t CommitShortcuts(Record& action, SetupDatabase& db, const EventBlock*) {
  PtrList<Record>& changed = ChangedItems(action);
  // The test comes before the decrement: three entries are visited as 2, 1, 0, and an empty list
  // ends at once.
  for (size_t i = changed.Count(); i-- > 0;) {
    Record& shortcut = *changed.Get(i);
    std::wstring& aside = ShortcutFields(shortcut).SetAsidePath;
    if (aside.empty()) continue;
    DeleteMatchingFiles(db, aside, shortcut.id, nullptr, 0);
    aside.clear();
  }
  return kActionDone;
}

int32_t RollbackShortcuts(Record& action, SetupDatabase& db, const EventBlock*) {
  PtrList<Record>& changed = ChangedItems(action);
  for (size_t i = changed.Count(); i-- > 0;) {
    Record& shortcut = *changed.Get(i);
    ShortcutRuntime& fields = ShortcutFields(shortcut);
    const std::wstring& path = Get(shortcut, rec::shct::ShortcutPath);
    // A removal created nothing: what is still at the path when it could not
    // be set aside is the product's own shortcut and stays.
    if (fields.Effect == ItemEffect::kCreated && !path.empty()) DeleteMatchingFiles(db, path, shortcut.id, nullptr, 0);
    // Reset so that a second rollback of this record does not delete the restored shortcut.
    fields.Effect = ItemEffect::kNone;
    SetInstallState(shortcut, kItemNotInstalled);
    std::wstring& aside = fields.SetAsidePath;
    // MoveFileW does not replace an existing file, so a created shortcut has to be deleted first.
    // If the move fails, SetAsidePath keeps the name of the copy.
    if (!aside.empty() && MoveFileW(aside.c_str(), path.c_str())) {
      TraceFormat(kTraceShortcutRestored, path.c_str());
      aside.clear();
    }
  }
  return kActionDone;
}

}  // namespace vel
