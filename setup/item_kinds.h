#pragma once
// The install items the setup carries, registered with the record types once
// they exist and before any database is indexed: their run-time fields, the
// link resolver of folders and shortcuts, and the handler tables of their
// actions.
#include <windows.h>

namespace vel {

// Returns the first error of the registrations (the others are still made).
DWORD BindItemKinds();

}  // namespace vel
