#pragma once
// The setup core's side of the package's extension library: loading it at
// start-up from its support file, the hooks its function table reaches
// through, and the answer of a veto event.
#include <cstdint>

#include "containers/object_store.h"

namespace vel {

// With product flag bit 4: "_Setupx.dll" located as a support file (a fresh
// package extracts it into the working folder and copies it into the product
// cache folder with the others) and loaded. A library that cannot be found or
// loaded is traced and left out: the run goes on without it.
void LoadPackageExtension(SetupDatabase& db);

// The extension hooks of the external operations' host (owner window, user
// language, restart state, the selection set up again, the engine state)
// and the items' event hook.
void BindExtensionHooks();

// Sends a veto event; true when the library answers 2 (refused).
bool ExtensionRefuses(int32_t event);

// The component selection set up as a137 does: every component from its
// default state, the remembered selections, the $NAME=STATE arguments.
// Returns 0 (the command-line step's result). The library's slot 18 applies
// the selection rules afterwards.
int32_t SetUpSelections(SetupDatabase& db);

}  // namespace vel
