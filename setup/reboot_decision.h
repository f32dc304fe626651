#pragma once
// Whether the system is restarted when the setup exits. The run driver
// decides at the end of the run; SetupMain asks the system for the restart
// after everything else is released.
#include <cstdint>

namespace vel {

struct RebootInputs {
  int32_t rebootOption = 0;   // /b or the package default; var 506
  uint32_t rebootNeeded = 0;  // 1 an operation needs a restart, 2 one was requested to continue; var 507
  uint32_t quietLevel = 0;    // var 505
};

struct RebootOutcome {
  bool restartAtExit = false;  // the reboot-at-exit flag
  bool restartNeeded = false;  // the run ends with exit code 12
};

// Options 1 and 2 restart when a restart is needed, any other option never;
// a quiet run never restarts; a needed restart always gives exit code 12.
RebootOutcome DecideReboot(const RebootInputs& inputs);

// Applies the decision to the run from the current (reloaded) reboot option,
// reboot state and quiet level: exit code 12 when a restart is needed, the
// reboot-at-exit flag, trace 0x74002 when the flag is set. Returns the flag.
bool ApplyRebootDecision();

// The restart at the very end of the setup (reason: planned, application,
// installation); false when the system refused it (the log is closed by
// then, so nothing is traced).
bool RestartSystemAtExit();

}  // namespace vel
