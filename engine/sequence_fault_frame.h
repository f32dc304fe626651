#pragma once
// The structured-exception frame of the sequence runner: an access violation
// or the heap's out-of-memory exception raised by an action (or anything it
// calls) ends only the current sequence, and the run goes on. The frame
// itself is the runtime's (runtime/fault_frame.h); the runner repairs its own
// shared state, the sequence frame stack and SequenceDepth, afterwards.
#include <windows.h>

#include "runtime/fault_frame.h"

namespace vel {

// The runner's filter: traces 0x7C000 "0x%08lX|0x%08lX|%p" (code, flags,
// address), sets exit code -1 through the host and takes everything but the
// compiler's C++ exceptions.
bool SequenceFaultFilter(const EXCEPTION_RECORD& record);

}  // namespace vel
