#pragma once
// Error conventions shared by every library: functions return a Windows error
// code (0 = success; vel::Status in the parts also built for POSIX) or, on
// Windows, report it through the thread's last-error value.
#include <cstdint>

#include "runtime/status.h"

#ifdef _WIN32
#include <windows.h>

#include <type_traits>
#endif

namespace vel {

// The first of two codes that is not 0.
inline Status FirstError(Status a, Status b) { return a != 0 ? a : b; }

#ifdef _WIN32
// The portable parts return the same codes through vel::Status.
static_assert(std::is_same_v<Status, DWORD>);

// The thread's last-error value when it is not 0; otherwise stores fallback as
// the last-error value and returns it.
inline DWORD EnsureError(DWORD fallback) {
  DWORD e = GetLastError();
  if (e != 0) return e;
  SetLastError(fallback);
  return fallback;
}

// Keeps the caller's last-error value across incidental work (logging, error texts).
class LastErrorGuard {
 public:
  LastErrorGuard() : saved_(GetLastError()) {}
  ~LastErrorGuard() { SetLastError(saved_); }
  LastErrorGuard(const LastErrorGuard&) = delete;
  LastErrorGuard& operator=(const LastErrorGuard&) = delete;

 private:
  DWORD saved_;
};
#endif

}  // namespace vel
