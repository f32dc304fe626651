#pragma once
// Loading the resource container from a module's Windows resources (Windows
// only; resource_load.h includes it there).
#include <windows.h>

#include <cstdint>

#include "containers/resource_load.h"

namespace vel {

// Finds the type 15 resource with this id in module (null: the executable;
// kAllResourceModules: every registered module) and loads it. 1814 when absent.
DWORD LoadResourceContainer(HMODULE module, uint16_t id, ResourceContainerBlock* out);

}  // namespace vel
