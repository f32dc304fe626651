#pragma once
// a208 "Running DLL action": calls the extension library's export named by
// the function name (variables expanded) followed by "W" with the argument
// text split like a command line (no flags): (context, count, list) -> error
// code. Runs in the slots its flags name, as a205 and a206 do.
//   no library loaded: trace 0x7C032, LastExitCode 126;
//   export missing: trace 0x7C033 "%hs|%lu", LastExitCode the lookup error;
//   called: traces 0x7205E "%hs|%s" and 0x7205F "%hs|%s|%lu" (the argument
//     "*HIDDEN*" under flag 0x80 or when it refers to a hidden variable);
//     an exception inside: 0x7A032 "%hs|%s", LastExitCode 1064;
//   LastExitCode := the error; any error reports a failure of class 0x100
//   with its message: -3 when that stops the run, else 0.
#include <cstdint>

#include "engine/action_handlers.h"

namespace vel {

int32_t CallLibraryFunction(Record& action, SetupDatabase& db, const EventBlock* context);

}  // namespace vel
