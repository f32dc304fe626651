#pragma once
// Error conventions shared by every library: functions return a Windows error
// code (0 = success) or report it through the thread's last-error value.
#include <windows.h>
#include <cstdint>
#include <type_traits>

#include "runtime/status.h"

namespace vel {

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

// The first of two codes that is not 0.
inline DWORD FirstError(DWORD a, DWORD b) { return a != 0 ? a : b; }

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

}  // namespace vel
