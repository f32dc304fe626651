#pragma once
// Indexing after load: one walk over every record of a freshly read database
// (in the object store's table order) fills the database's lists, its
// product record, the component tree and the prerequisite list. References
// that do not resolve are left out.
#include <windows.h>

#include "containers/object_store.h"

namespace vel {

// Called for every "fldr", "file" and "shct" record once the lists are built,
// so that the install items resolve their folder references into their own
// run-time fields. Unset: those references stay ids (FindRecord resolves them).
using ItemLinkResolver = void (*)(SetupDatabase& db, Record& item);
void SetItemLinkResolver(ItemLinkResolver resolver);

// Builds (or rebuilds) every index:
// - "symb" into the symbol list (a separate 64-bit value becomes the value),
//   sorted by name;
// - "lang" with LangFlags bit 0 recomputed; only installed ones into the
//   language list;
// - "fsta", "fldr", "regk" into their lists; "file" into the file list,
//   sorted by key;
// - "inst" becomes the product record (the first one met); its Components
//   become the top-level component list;
// - every component reachable from there gets its ChildList and each child
//   its Parent; a component joins the tree once (the first list naming it),
//   so the tree has no cycles;
// - "pres" gets its "preh" list;
// - the variables' hooks read the engine: conditions' requested component
//   states (RunAction), and the target volume's required bytes
//   (InstallTotal) and free space (FreeSpace) through CurrentSizeTotals.
// 0, or 14 when a list cannot grow.
DWORD IndexDatabase(SetupDatabase& db);

}  // namespace vel
