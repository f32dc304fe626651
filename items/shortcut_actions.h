#pragma once
// The shortcut actions: "a117" creates the shortcuts to install, "a118"
// removes the shortcuts to remove (moving each aside as "._rb"). Both share
// Commit (delete the set-aside copies) and Rollback (delete what the run
// created, move the set-aside copies back), over their ChangedItems last to
// first.
#include <windows.h>

#include <cstdint>

#include "containers/object_store.h"
#include "engine/action_handlers.h"

namespace vel {

// a117 Execute: -4 when PollCancel answers true; then every "shct" record in
// record order whose RequestedAction is positive: CreateShortcut; a failure
// is reported with failure class 4, -3 when that stops the run. Else 0.
int32_t ExecuteCreateShortcuts(Record& action, SetupDatabase& db, const EventBlock* context);

// a118 Execute: -4 when PollCancel answers true; then every "shct" record
// whose RequestedAction is negative (kept ones left under /u):
// ResolveShortcutPath, the shortcut set aside (trace 0x7401E (path,
// set-aside path), or 0x7A017 "%s|%s|%lu" when it could not be), noted in
// ChangedItems, InstallState 0. Returns 0.
int32_t ExecuteRemoveShortcuts(Record& action, SetupDatabase& db, const EventBlock* context);

// Commit: DeleteMatchingFiles of each SetAsidePath.
int32_t CommitShortcuts(Record& action, SetupDatabase& db, const EventBlock* context);
// Rollback: after a117 DeleteMatchingFiles of ShortcutPath (the shortcut the
// run made; a118 made none, and a shortcut it could not set aside is left
// alone), InstallState 0, and the set-aside copy moved back (trace 0x7402B
// "%s").
int32_t RollbackShortcuts(Record& action, SetupDatabase& db, const EventBlock* context);

inline constexpr ActionHandlerTable kCreateShortcutsHandlers{ExecuteCreateShortcuts, CommitShortcuts,
                                                             RollbackShortcuts, nullptr};
inline constexpr ActionHandlerTable kRemoveShortcutsHandlers{ExecuteRemoveShortcuts, CommitShortcuts,
                                                             RollbackShortcuts, nullptr};

}  // namespace vel
