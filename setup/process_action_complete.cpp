// a101: the end of the installation proper. What the journal holds so far is
// committed, the tracked paths are finished (the temporary ones stay until
// the run ends), the shell learns that file associations may have changed,
// and the need for a restart is settled before the status becomes completed.
#include <windows.h>

#include <shlobj.h>

#include "items/rollback_journal.h"
#include "items/tracked_paths.h"
#include "runtime/trace_log.h"
#include "setup/process_actions.h"
#include "setup/run_driver.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/progress.h"

namespace vel {

int32_t ExecuteCompleteInstall(Record&, SetupDatabase& db, const EventBlock*) {
  SetupState* state = CurrentSetup();
  if (!state) return kActionError;
  uint32_t mode = CurrentSetupMode();
  TraceFormat(kTraceCompletionBegins, static_cast<int>(mode), state->InstallStatus);
  if (state->InstallStatus != kStatusInstalling) return kActionFault;

  TraceArgs(kTraceCompletionCommit);
  SetRunPhase(kPhaseFinalizing);
  CommitAll(state->Journal);
  unsigned flags = kFinishKeepTemporary | (CurrentKeepMarkedItems() ? kFinishNoRestartHandover : 0u);
  if (FinishTrackedPaths(db, flags) > 0) SetRebootNeeded(1);

  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);

  if (mode == kModeRegister) {
    SetRebootOption(0);
  } else if (mode == kModeInstall || mode == kModeRepair || mode == kModeResume) {
    // The "/register" run after the restart is a post-boot action (a211),
    // which this setup does not carry yet; self-registration, the only one to
    // ask for it, is not part of the setup either.
    if (state->RegisterAfterRestart) TraceServiceLeftOut(L"a211 \"/register\"");
    if (CurrentRebootOption() >= 2) SetRebootNeeded(1);
  }

  SetProgressValue(kProgressLimit, false);
  TraceArgs(kTraceCompletionDone);
  // The extension DLL's completion notification (event 8) is left out: the
  // extension DLL is not supported yet.
  SetInstallStatus(kStatusCompleted);
  return kActionDone;
}

}  // namespace vel
