#pragma once
// The actions that run other programs: a206 (an external program), a205 (a
// script written to a temporary file and run by its interpreter) and a211 (a
// program registered to run after the next restart), and a210 (another
// product removed through its uninstall entry). a205, a206 and a210 run in
// each slot whose flag (0x10000 Execute, 0x20000 Commit, 0x40000 Rollback) is
// set; otherwise Execute answers 1 and the other slots 2. a211 registers in
// Execute and removes its value again in Rollback.
#include <cstdint>
#include <span>

#include "engine/action_handlers.h"

namespace vel {

// a206 "Running external program": the slot's work.
int32_t RunExternalProgram(Record& action, SetupDatabase& db, const EventBlock* context);
// a205 "Running script": the slot's work.
int32_t RunScript(Record& action, SetupDatabase& db, const EventBlock* context);
// a211: the post-boot value, and its removal.
int32_t RegisterPostBootProgram(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t RemovePostBootProgram(Record& action, SetupDatabase& db, const EventBlock* context);

// a210 "Uninstalling application": the slot's work (slots as a205 and a206).
int32_t RemoveOtherProduct(Record& action, SetupDatabase& db, const EventBlock* context);

// The bindings of a205, a206, a210, a211 and of the download actions a141
// and a209 (download_actions.h) for BindActionHandlerList.
std::span<const ActionBinding> ExternalActionBindings();

}  // namespace vel
