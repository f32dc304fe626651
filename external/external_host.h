#pragma once
// What the setup core supplies to the programs and scripts it runs. The
// external operations sit below the setup core: the quiet level, the failure
// rules and the cancellation come through the engine's host (action_host.h),
// the main window through the variables' host, the default owner through the
// user interface's; what only they need is here. Unset hooks: no modeless
// dialog, no administrator rights, no owner window, language 0, no restart
// needed, no selection set up again, no engine state.
#include <windows.h>

#include <cstdint>

namespace vel {

struct ExternalHost {
  // The top of the modeless dialog stack (TopModeless), or null.
  HWND (*topModeless)() = nullptr;
  // Whether the setup runs with full administrator rights (SetupState.Elevation).
  bool (*elevated)() = nullptr;

  // ---- What the extension library's function table reaches ----
  // The owner of the library's own windows (OwnerWindow).
  HWND (*ownerWindow)() = nullptr;
  // SetupState UserLanguage.
  LANGID (*userLanguage)() = nullptr;
  // RebootNeeded through its reader (an assignment to its variable counts).
  uint32_t (*rebootNeeded)() = nullptr;
  // The component selection set up again as a137 does and the selection
  // rules applied; the result of the command-line step.
  int32_t (*resetSelections)() = nullptr;
  // The engine state handed to VexHandlerW unchanged (the SetupState).
  void* (*engineState)() = nullptr;
};

// The process-wide host; the setup core sets the fields it owns.
ExternalHost& CurrentExternalHost();
// Every hook unset.
void ResetExternalHost();

HWND HostTopModeless();
bool HostElevated();
HWND HostOwnerWindow();
LANGID HostUserLanguage();
uint32_t HostRebootNeeded();
int32_t HostResetSelections();
void* HostEngineState();

}  // namespace vel
