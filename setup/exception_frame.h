#pragma once
// Structured-exception frames for the places that must survive an access
// violation or the heap's out-of-memory exception: the start-up region, and
// later the message pump, a wizard page's wait loop and the sequence runner.
//
// The compiler has no __try/__except, so a small assembly function establishes
// the frame: its entry in the function table names an exception handler of
// ours. When an exception reaches that frame (no inner frame handled it), the
// handler runs the setup's filter and, when the filter takes the exception,
// unwinds the stack back into the frame with RtlUnwindEx, exactly as the
// system does for an __except block. The frames unwound in between run no
// C++ destructors (as with asynchronous exceptions in MSVC's /EHsc model):
// what they owned is abandoned, which every user of a frame accepts because
// it ends the run or the sequence afterwards.
#include <windows.h>

#include <type_traits>

namespace vel {

struct CaughtException {
  DWORD code = 0;
  DWORD flags = 0;
  void* address = nullptr;
};

// The setup's exception filter: traces 0x7C000 "0x%08lX|0x%08lX|%p" (code,
// flags, address), sets exit code -1 and takes the exception. The compiler's
// own C++ exceptions are not taken: they keep their usual way.
bool SetupExceptionFilter(const EXCEPTION_RECORD& record);

// Runs body(context) inside a frame. True when the body returned; false when
// an exception was taken by the filter and the stack unwound back here, with
// its record in *caught when given.
bool RunInExceptionFrame(void (*body)(void*), void* context, CaughtException* caught = nullptr);

template <class Body>
bool RunGuarded(Body& body, CaughtException* caught = nullptr) {
  return RunInExceptionFrame([](void* p) { (*static_cast<Body*>(p))(); }, &body, caught);
}

}  // namespace vel
