#pragma once
// Planning: from the selection to each component's requested action and the
// disk-space totals, and the commit of the selection at the end of a run.
#include "containers/object_store.h"

namespace vel {

// Recomputes InstallDemand, RunAction, EffectiveAction, InstallBytes and
// RemoveBytes of every component and the totals (CurrentSizeTotals), then
// publishes them in 520 VlsInstallSize, 521 VlsRemoveSize, 430
// PrimaryVolumeSpaceRequired and 429 PrimaryVolumeSpaceRemaining. In remove
// mode every component is deselected first.
void PlanComponents(SetupDatabase& db);

// The selection of the run becomes the installed state: for every component
// ComponentInstalled = RunAction and StateIfFalse = Selection.
void CommitComponentSelection(SetupDatabase& db);

}  // namespace vel
