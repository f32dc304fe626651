#pragma once
// The setup's structured-exception frames (the start-up region and the
// message pump) over the runtime's frame (runtime/fault_frame.h): an access
// violation or the heap's out-of-memory exception ends the protected region,
// traced and with exit code -1.
#include <windows.h>

#include "runtime/fault_frame.h"

namespace vel {

using CaughtException = CaughtFault;

// The setup's exception filter: traces 0x7C000 "0x%08lX|0x%08lX|%p" (code,
// flags, address), sets exit code -1 and takes the exception. The compiler's
// own C++ exceptions are not taken: they keep their usual way.
bool SetupExceptionFilter(const EXCEPTION_RECORD& record);

// Runs body(context) inside a frame with the setup's filter. True when the
// body returned; false when an exception was taken and the stack unwound back
// here, with its record in *caught when given.
inline bool RunInExceptionFrame(void (*body)(void*), void* context, CaughtException* caught = nullptr) {
  return RunInFaultFrame(body, context, SetupExceptionFilter, caught);
}

template <class Body>
bool RunGuarded(Body& body, CaughtException* caught = nullptr) {
  return RunFaultGuarded(body, SetupExceptionFilter, caught);
}

}  // namespace vel
