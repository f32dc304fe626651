#pragma once
// Enumerations of the running processes.
#include <functional>

#include "runtime/process_info.h"

namespace vel {

// Called once per process with its id, an opened handle (may be empty) and its
// image name; false stops the enumeration. The record is released afterwards
// unless the callback moves its contents away.
using ProcessVisitor = std::function<bool(ProcessInfo& info)>;

// Through a toolhelp snapshot; false when the snapshot cannot be taken. Callers
// that look for running processes try this one first.
bool EnumProcessesSnapshot(const ProcessVisitor& visit);

// Through NtQuerySystemInformation of "ntdll.dll"; false when the function is
// missing or the list cannot be read.
bool EnumProcessesNative(const ProcessVisitor& visit);

}  // namespace vel
