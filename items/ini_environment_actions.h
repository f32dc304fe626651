#pragma once
// The item actions of INI values and environment variables: "a121"
// (Installing INI files), "a122" (Removing INI files), "a123" (Installing
// environment variables), "a124" (Removing environment variables).
#include <windows.h>

#include <span>

#include "engine/action_handlers.h"

namespace vel {

std::span<const ActionBinding> IniEnvironmentBindings();

// Registers the run-time fields of "iniv" and "evar" items and binds the four
// handler tables. The setup core calls it once the record types are
// registered and before the database is indexed; the first error is returned.
DWORD BindIniEnvironmentActions();

}  // namespace vel
