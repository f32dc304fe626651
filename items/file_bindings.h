#pragma once
// Registration of the file items with the rest of the setup, made once at
// start-up after the record types are registered and before a database is
// indexed: the run-time fields of "file" records (the common item fields:
// RequestedAction, PreviousState, SetAsidePath) and the handler tables of
// a115 and a116.
#include <windows.h>

namespace vel {

// Returns the first error of the registrations (the others are still made).
DWORD BindFileItems();

}  // namespace vel
