#pragma once
// a138 "Publishing assembly information" publishes the assemblies of the
// components being installed into their caches (its rollback unpublishes
// what it published); a139 "Unpublishing assembly information" unpublishes
// those of the components being removed (its rollback publishes again what
// it took out). Both bind the caches afresh first (assembly_cache.h); the
// walks are in assembly_publish.h. No commit: a publication is final once
// the run completes.
#include <windows.h>

#include <span>

#include "engine/action_handlers.h"

namespace vel {

// Binds both caches afresh and refreshes the version symbols from what was
// found (469 MsiWin32AssemblySupport, 470, 471, the runtime symbols, system
// folder entries 8 and 9). Each Execute starts with it, since a prerequisite
// may have installed a runtime since the start; so may whoever installs
// prerequisites.
void RefreshAssemblySupport(SetupDatabase& db);

std::span<const ActionBinding> AssemblyBindings();
DWORD BindAssemblyActions();

}  // namespace vel
