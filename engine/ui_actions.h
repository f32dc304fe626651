#pragma once
// The user-interface actions that need no window: a207 (set an option's
// state), a213 (set a variable) and a214 (search for a file). Their handler
// tables are bound with the others at start-up through UiActionBindings.
#include <cstdint>
#include <span>

#include "engine/action_handlers.h"

namespace vel {

// a207: finds the component or feature by OptionName and applies
// RequestedState as a selection command; traces 0x72046 "%d|%s|%d"
// (command, name, RunAction) when that changed the selection. An unknown name
// traces 0x7A023 and gives 2; otherwise 0.
int32_t ExecuteSetOptionState(Record& action, SetupDatabase& db, const EventBlock* context);

// a213: the Value in the UI language, expanded (8192 cells), stored into
// SymbolName (with action flag 0x10 the named symbol holds the name of the
// symbol to set). 0.
int32_t ExecuteSetVariable(Record& action, SetupDatabase& db, const EventBlock* context);

// Search flags of a214.
enum FileSearchFlags : uint32_t {
  kSearchSubfolders = 0x1,  // also every subfolder, depth first
  kSearchFullPath = 0x2,    // the result is the folder joined with the found name
  kSearchFolder = 0x4,      // the match must be a folder (else a file)
};

// a214: looks for FileName in each folder of FolderList (";"-separated,
// each item expanded, empty items skipped); the first match (the folder, or
// the full path with kSearchFullPath) goes into ResultSymbol (indirection
// with action flag 0x10). Nothing is stored when nothing matches. 0.
int32_t ExecuteSearchFile(Record& action, SetupDatabase& db, const EventBlock* context);

// The bindings of a207, a213 and a214 for BindActionHandlerList.
std::span<const ActionBinding> UiActionBindings();

}  // namespace vel
