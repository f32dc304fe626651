#pragma once
// What every item action shares: the failure classes the items report, the
// test that picks the items an action visits, the record of what Execute
// changed, and the failure report that decides whether the action stops.
//
// An item action's handler table (action_handlers.h) fills Execute (apply
// the items; 0, -3 when a failure stops the run, -4 when the run was
// cancelled, asked through PollCancel of engine/cancel_query.h before or
// between items), Commit (make the changes final: delete set-aside copies)
// and Rollback (undo the changes, ChangedItems or the items last to first).
// Commit and Rollback never stop: each step traces its error and goes on.
#include <cstdint>

#include "containers/object_store.h"

namespace vel {

// The failure classes of the install items (the setup core's failure rules
// give each its message and decide whether it is fatal).
enum ItemFailureClass : uint32_t {
  kFailureClassFiles = 0x1,          // files and folders
  kFailureClassRegistration = 0x2,   // file registration
  kFailureClassShortcuts = 0x4,
  kFailureClassRegistry = 0x8,
  kFailureClassIni = 0x10,
  kFailureClassEnvironment = 0x20,
  kFailureClassServiceCreate = 0x40,
  kFailureClassServiceControl = 0x80,
  kFailureClassAssemblies = 0x2000,
  // Added to a class: the failure stops the run whatever the package's mask
  // says (a file that cannot be right, such as a forged archive's).
  kFailureClassAlwaysFatal = 0x80000000u,
};

// The direction of an item action: installing actions visit items whose
// RequestedAction is positive, removing actions those whose action is negative.
enum class ItemDirection { kInstall, kRemove };

// Whether an action of the direction visits the item. With honourKeepMarked
// (removing actions; registry, INI and environment actions of both
// directions) an item whose ItemFlags has bit 0 is left alone while
// KeepMarkedItems (/u) is not 0.
bool ItemSelected(const Record& item, ItemDirection direction, bool honourKeepMarked);

// Appends the item to the action's ChangedItems (actions of the "a005"
// family); false when the list cannot grow.
bool NoteItemChanged(Record& action, Record& item);

// Reports an item failure of the class with its message (ReportInstallFailure
// of the setup core). True when the run must stop: the action returns -3.
// Without a failure rule every failure stops.
bool ReportItemFailure(uint32_t failureClass);

}  // namespace vel
