#pragma once
// Planning of the install items: after the component selection is made and
// before any item action runs, every item gets the action it is to undergo
// in this run (RequestedAction) and an InstallState that agrees with its
// owning components.
#include "containers/object_store.h"

namespace vel {

// One item (a record deriving from "insi"), in the mode of the run
// (HostSetupMode: 1 install, 2 remove, 3 register, 4 repair, 5 resume):
// - a negative InstallState becomes 0;
// - with ComponentRefs: each owning component (id 0: the product as a whole,
//   which is installed in modes 1, 4 and 5 and removed in mode 2) that is
//   being installed (EffectiveAction 1) asks for InstallAction, one that is
//   being removed (2) for RemoveAction, install winning; an owner whose
//   ComponentInstalled is 1 (or id 0 in mode 2) makes the state at least 1,
//   no such owner makes it at most 0; missing components count for nothing.
//   Trace 0x70007 "%016I64X|%s|%d|%d|%d|%d|%d|%d|%d|%d";
// - without: InstallAction in modes 1, 4 and 5, RemoveAction in mode 2,
//   nothing in mode 3. Trace 0x70006 "%016I64X|%s|%d|%d|%d|%d|%d".
void PlanItem(SetupDatabase& db, Record& item);

// PlanItem for every install item of the database, in the walk order.
void PlanItems(SetupDatabase& db);

}  // namespace vel
