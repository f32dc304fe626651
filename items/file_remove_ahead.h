#pragma once
// The file-system half of removing a plain file, split from its ordered
// half so that worker threads can do it for the files ahead of the one whose
// turn it is: the decision's probe of the target and the move of the target
// to "<target>._rb". The ordered half (the trace lines, the progress, the
// records) then runs on the calling thread in file order with the outcome,
// so a run with workers writes the same lines in the same order as a run
// without. A probe touches no record, traces nothing and may run on any
// thread.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "runtime/ptr_list.h"

namespace vel {

struct RemovalProbe {
  // What the probe needs, copied from the record on the calling thread.
  std::wstring target;     // TargetPath
  int32_t code = 0;        // RequestedAction: -1, -2 or -3
  bool installedNew = false;  // InstallState 1 (code -2)
  bool probed = false;     // ProbeRemoval ran

  // What it found and did.
  bool remove = false;     // the file goes (decision and protection)
  bool plain = false;      // a plain file stands at the target
  bool moved = false;      // it was moved to aside
  bool asideTaken = false; // an older aside copy is in the way: left to the ordered half
  DWORD moveError = 0;     // of the move when it failed otherwise
  std::wstring aside;      // "<target>._rb"
};

// Whether a selected file's removal can be split: a plain decision (codes
// -1 to -3, no backup to restore or make, not shared, no tracked path, no
// set-aside of an earlier step), set aside on removal, and no companion or
// ".local" file. The caller also keeps apart files whose paths meet.
bool RemovalSplittable(const SetupDatabase& db, Record& file);

// The probe's input from the record (calling thread).
void PrepareRemovalProbe(Record& file, RemovalProbe& probe);

// The file-system half (any thread): the decision as RemoveFileItem takes it
// (code -1 by the target's times, -2 by the install state, -3 always), the
// protection query (only once it is bound), then the move to aside unless
// an older copy is there.
void ProbeRemoval(RemovalProbe& probe);

// The ordered half with the probe's outcome: what RemoveFileItem does for
// the file, the file-system steps taken from the probe (which runs here,
// after the status text, when no worker ran it).
void FinishProbedRemoval(SetupDatabase& db, Record& file, RemovalProbe& probe, PtrList<Record>& changed);

// Puts back what a probe moved, for a file whose ordered half never comes.
void UndoRemovalProbe(const RemovalProbe& probe);

// The workers of the removal and of its commit: VEL_THREADS when set, else
// one per processor up to 4, and none (0) for fewer than 64 files, where
// starting them costs more than they save.
uint32_t RemovalWorkers(size_t files);

}  // namespace vel
