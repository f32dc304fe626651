#pragma once
// The action engine, the install items and the user interface sit below the
// setup core and reach the run's state through their hosts. These point them
// at SetupState and at the setup core's functions for the run, and bind the
// action handlers that the setup carries to their record types (the item
// actions also append to the run's rollback journal).
#include <windows.h>

namespace vel {

// Called once the database is prepared, before the main window exists.
// Returns the first error of binding the action handlers (0 when all bound).
DWORD BindRunHosts();
// Every hook unset again (before SetupState is freed).
void UnbindRunHosts();

}  // namespace vel
