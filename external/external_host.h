#pragma once
// What the setup core supplies to the programs and scripts it runs. The
// external operations sit below the setup core: the quiet level, the failure
// rules and the cancellation come through the engine's host (action_host.h),
// the main window through the variables' host, the default owner through the
// user interface's; what only they need is here. Unset hooks: no modeless
// dialog, no administrator rights.
#include <windows.h>

namespace vel {

struct ExternalHost {
  // The top of the modeless dialog stack (TopModeless), or null.
  HWND (*topModeless)() = nullptr;
  // Whether the setup runs with full administrator rights (SetupState.Elevation).
  bool (*elevated)() = nullptr;
};

// The process-wide host; the setup core sets the fields it owns.
ExternalHost& CurrentExternalHost();
// Every hook unset.
void ResetExternalHost();

HWND HostTopModeless();
bool HostElevated();

}  // namespace vel
