#pragma once
// Finding a running program by the name of its executable file.
#include "runtime/process_info.h"
#include "runtime/text_view.h"

namespace vel {

// Walks the running processes (toolhelp snapshot, else the native list); the
// first whose executable file name (the name part of its path) matches the
// wildcard pattern, case ignored, is moved into info. False when none does.
bool FindProcessByName(TextView pattern, ProcessInfo& info);

}  // namespace vel
