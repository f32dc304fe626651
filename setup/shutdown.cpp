/*
 * Releases what the run acquired but leaves the state object itself to FreeSetupState, which has
 * to come later because these steps still read it.
 */
#include "setup/shutdown.h"

#include <windows.h>
#include <ole2.h>

#include "external/extension_library.h"
#include "items/assembly_cache.h"
#include "setup/display_setup.h"
#include "setup/restart_manager.h"
#include "setup/setup_data.h"
#include "setup/setup_state.h"

namespace vel {

void ShutdownSetup() {
  SetupState* state = CurrentSetup();
  if (!state) return;
  SetupProcessRecords& records = SetupRecords();
  ReleaseExtension();
  ReleaseSetupData();
  RmRelease();
  ReleaseAssemblyCaches();
  state->ArgVector.Clear();
  ReleaseDisplay(*state);
  // Released before OleUninitialize, as a COM interface must not outlive its library. Clearing the
  // pointer keeps a second call from releasing it twice.
  if (records.shellAllocator) {
    records.shellAllocator->Release();
    records.shellAllocator = nullptr;
  }
  if (records.oleInitialized) {
    OleUninitialize();
    records.oleInitialized = false;
  }
  if (state->InstanceMutex) {
    CloseHandle(state->InstanceMutex);
    state->InstanceMutex = nullptr;
  }
}

}  // namespace vel
