#pragma once
// Structured-exception frames for the places that must survive an access
// violation or the heap's out-of-memory exception (the start-up region, the
// message pump, a wizard page's wait loop and the sequence runner).
//
// The compiler has no __try/__except, so a small assembly function
// establishes the frame: its function-table entry names an exception handler
// of ours, which runs the caller's filter and, when the filter takes the
// exception, unwinds the stack back into the frame with RtlUnwindEx, as the
// system does for an __except block. Frames unwound in between run no C++
// destructors (as with asynchronous exceptions in MSVC's /EHsc model): what
// they owned is abandoned, which every user accepts because it ends the run or
// the sequence afterwards. The compiler's own C++ exceptions are never taken.
#include <windows.h>

namespace vel {

struct CaughtFault {
  DWORD code = 0;
  DWORD flags = 0;
  void* address = nullptr;
};

// Decides whether the frame takes an exception; runs before any unwinding.
using FaultFilter = bool (*)(const EXCEPTION_RECORD& record);

// Codes raised by the compiler's C++ runtime ('GCC' with the customer bit).
bool IsCompilerException(DWORD code);

// Runs body(context) inside a frame. True when the body returned; false when
// the filter took an exception and the stack was unwound back here, with the
// exception's code, flags and address in *caught when given.
bool RunInFaultFrame(void (*body)(void*), void* context, FaultFilter filter, CaughtFault* caught = nullptr);

template <class Body>
bool RunFaultGuarded(Body& body, FaultFilter filter, CaughtFault* caught = nullptr) {
  return RunInFaultFrame([](void* p) { (*static_cast<Body*>(p))(); }, &body, filter, caught);
}

}  // namespace vel
