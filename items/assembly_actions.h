#pragma once
// a138 "Publishing assembly information" and a139 "Unpublishing assembly
// information". This setup loads neither assembly cache interface (see
// assembly_interfaces.h): the files of every assembly take their fallback
// into the system folder when their paths are resolved, and these actions
// trace that each cache is missing and skip every assembly record that would
// take part, so that nothing is left unsaid in the log. Their rollbacks have
// nothing to undo.
#include <windows.h>

#include <span>

#include "engine/action_handlers.h"

namespace vel {

std::span<const ActionBinding> AssemblyBindings();
DWORD BindAssemblyActions();

}  // namespace vel
