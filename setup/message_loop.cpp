/*
 * Drains the queue through PumpMessages and sleeps in WaitMessage only after a pass that handled
 * nothing.
 */
#include "setup/message_loop.h"

#include <windows.h>

#include "setup/exit_codes.h"
#include "setup/pump_messages.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"

namespace vel {

void MessageLoop() {
  SetupState* state = CurrentSetup();
  if (!state) return;
  while (!state->QuitRequested) {
    uint32_t handled = PumpMessages();
    // A handler may set QuitRequested while pumping; waiting then could block with no further
    // message due.
    if (handled != 0 || state->QuitRequested) continue;
    if (!WaitMessage()) {
      SetExitCode(kExitFatal);
      state->QuitRequested = 1;
    }
  }
  CurrentExitCode();
}

}  // namespace vel
