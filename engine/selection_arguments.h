#pragma once
// $NAME=STATE arguments of the command line: the selection command STATE
// (automatic base, clamped to 0..5) for the component NAME.
#include <cstddef>
#include <string>

#include "containers/object_store.h"

namespace vel {

// Looks at every argument (the setup core passes its argument vector);
// arguments that do not start with "$" or have no "=" are not selections.
// A change traces 0x72046 (command, name, RunAction); an unknown name traces
// 0x7A023 and is ignored.
void ApplyCommandLineSelections(SetupDatabase& db, size_t count, const std::wstring* arguments);

}  // namespace vel
