#pragma once
// Locating and loading the setup data (the setup database, from the setup's
// own archive, a separate archive or a Setup.dat beside the program).
#include <windows.h>

namespace vel {

// 0 when a database was loaded into SetupState. Until the archive reader and
// the object store are part of the setup, nothing can be loaded: the failure is
// traced as 0x7C001 "%s|%lu" (the setup program's path, 120) and 120
// (ERROR_CALL_NOT_IMPLEMENTED) is returned.
DWORD LoadSetupData();

}  // namespace vel
