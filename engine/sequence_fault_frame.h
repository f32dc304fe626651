#pragma once
// The structured-exception frame of the sequence runner: an access violation
// or the heap's out-of-memory exception raised by an action (or anything it
// calls) ends only the current sequence, and the run goes on.
//
// The compiler has no __try/__except, so a small assembly function
// establishes the frame: its function-table entry names an exception handler
// of ours, which runs the filter and, when the filter takes the exception,
// unwinds the stack back into the frame with RtlUnwindEx, as the system does
// for an __except block. Frames unwound in between run no C++ destructors:
// what they owned is abandoned (the runner repairs its own shared state, the
// sequence frame stack and SequenceDepth, afterwards). The compiler's own C++
// exceptions are never taken and pass through as usual.
#include <windows.h>

#include <type_traits>

namespace vel {

struct CaughtFault {
  DWORD code = 0;
  DWORD flags = 0;
  void* address = nullptr;
};

// Decides whether the frame takes an exception; runs before any unwinding.
using FaultFilter = bool (*)(const EXCEPTION_RECORD& record);

// The runner's filter: traces 0x7C000 "0x%08lX|0x%08lX|%p" (code, flags,
// address), sets exit code -1 through the host and takes everything but the
// compiler's C++ exceptions.
bool SequenceFaultFilter(const EXCEPTION_RECORD& record);

// Runs body(context) inside a frame. True when the body returned; false when
// the filter took an exception and the stack was unwound back here, with the
// exception's code, flags and address in *caught when given.
bool RunInFaultFrame(void (*body)(void*), void* context, FaultFilter filter, CaughtFault* caught = nullptr);

template <class Body>
bool RunFaultGuarded(Body& body, FaultFilter filter, CaughtFault* caught = nullptr) {
  return RunInFaultFrame([](void* p) { (*static_cast<Body*>(p))(); }, &body, filter, caught);
}

}  // namespace vel
