#pragma once
// The action dispatcher: runs one action of a sequence after its tests, its
// question and its status text, through its type's handler table or, for the
// control actions, by itself.
#include <cstdint>

namespace vel {

struct SetupDatabase;
struct Record;
struct EventBlock;

// Runs one action. Returns the result code of action_handlers.h: 2 for an
// action that is not enabled now or whose question was not answered Yes, -2
// for a missing database or action, otherwise the handler's or the control
// action's result. *target (cleared first) receives the Target of a transfer
// (3) or jump (7); target may be null.
//
// Control actions (no handler table): "a000" 2; "a001" runs Target as a nested
// sequence with the same context (-2 when it is missing); "a002" 3 with
// Target; "a003" 4; "a004" 6; "a006" 7 with Target; any other type 2.
int32_t ExecuteAction(SetupDatabase* db, Record* action, const EventBlock* context, uint64_t* target);

}  // namespace vel
