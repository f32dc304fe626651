/*
 * Turns the reboot option, the reboot state and the quiet level into an exit code and a flag:
 * DecideReboot only computes, ApplyRebootDecision reads and stores, and RestartSystemAtExit makes
 * the actual request separately.
 */
#include "setup/reboot_decision.h"

#include <windows.h>

#include "runtime/privileges.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

// SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION
constexpr DWORD kRestartReason = 0x80040002;

}  // namespace

RebootOutcome DecideReboot(const RebootInputs& inputs) {
  RebootOutcome outcome;
  bool optionRestarts = inputs.rebootOption == 1 || inputs.rebootOption == 2;
  outcome.restartAtExit = optionRestarts && inputs.rebootNeeded != 0;
  outcome.restartNeeded = inputs.rebootNeeded != 0;
  // A quiet run clears only the flag: option 1, needed 1 and quiet level 1 give restartAtExit
  // false but restartNeeded true.
  if (inputs.quietLevel != 0) outcome.restartAtExit = false;
  return outcome;
}

bool ApplyRebootDecision() {
  RebootInputs inputs;
  inputs.rebootOption = CurrentRebootOption();
  inputs.rebootNeeded = CurrentRebootNeeded();
  inputs.quietLevel = CurrentQuietLevel();
  RebootOutcome outcome = DecideReboot(inputs);
  // SetExitCode keeps an earlier non-zero code, so a run that already failed with 19 does not end
  // with 12.
  if (outcome.restartNeeded) SetExitCode(kExitRestartNeeded);
  SetupRecords().rebootAtExit = outcome.restartAtExit ? 1 : 0;
  if (outcome.restartAtExit) TraceArgs(kTraceRestartPending);
  return outcome.restartAtExit;
}

bool RestartSystemAtExit() { return ExitWindowsChecked(EWX_REBOOT, kRestartReason); }

}  // namespace vel
