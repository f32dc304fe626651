// a101: the end of the installation proper. What the journal holds so far is
// committed, the tracked paths are finished (the temporary ones stay until
// the run ends), the shell learns that file associations may have changed,
// and the need for a restart is settled before the status becomes completed.
#include <windows.h>

#include <shlobj.h>

#include "containers/record_types.h"
#include "engine/dispatch_action.h"
#include "external/extension_library.h"
#include "items/rollback_journal.h"
#include "items/tracked_paths.h"
#include "runtime/trace_log.h"
#include "setup/process_actions.h"
#include "setup/run_driver.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/progress.h"

namespace vel {
namespace {

// RunOnce (bits 16-17 = 1), the value named by ProductCode.
constexpr uint32_t kRegisterAfterRestartFlags = 0x410000;

// Self-registration waits for the files replaced at the restart: the cached
// setup program registers them then, in a run of mode 3. The post-boot
// action stays in the database, which is saved with it, so that a rollback
// and the next runs know the value. True when the value was written.
bool RegisterAfterRestart(SetupDatabase& db, const SetupState& state) {
  RecordPtr record = CreateRecord(db, rec::a211::kTag, NewRecordId());
  if (!record) return false;
  Record& action = *record;
  Set(action, rec::a000::ActionFlags, kRegisterAfterRestartFlags);
  Set(action, rec::a000::CpuMask, 0x7FFFFFFFu);
  Set(action, rec::a000::PlatformMask, 0x7FFFFFFFu);
  Set(action, rec::a000::PlatformTest, 0);
  Set(action, rec::a000::Name, std::wstring(L"RegisterAfterRestart"));
  Set(action, rec::a211::Program, state.CachedSetupPath);
  Set(action, rec::a211::Arguments, std::wstring(L"/register"));
  if (InsertRecord(db, record) != 0) return false;
  uint64_t target = 0;
  return ExecuteAction(&db, &action, nullptr, &target) == kActionDone;
}

}  // namespace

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
    if (state->RegisterAfterRestart && RegisterAfterRestart(db, *state)) SetRebootNeeded(1);
    if (CurrentRebootOption() >= 2) SetRebootNeeded(1);
  }

  SetProgressValue(kProgressLimit, false);
  TraceArgs(kTraceCompletionDone);
  CallExtension(VEX_EVENT_PROCESS_DONE);
  SetInstallStatus(kStatusCompleted);
  return kActionDone;
}

}  // namespace vel
