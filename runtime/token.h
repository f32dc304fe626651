#pragma once
// The caller's token: administrator membership and elevation.
#include <windows.h>

#include "runtime/handles.h"

namespace vel {

// The thread's token (TOKEN_DUPLICATE | TOKEN_QUERY, checked as the thread),
// or the process token when the thread has none; empty on failure.
UniqueHandle CurrentToken();

// Member of the built-in Administrators group (CheckTokenMembership).
bool IsAdministrator();

// 0: the elevation type could not be read; 1: no administrator rights;
// 2: administrator with a limited token; 3: full administrator rights.
enum ElevationClass : int { kElevationUnknown = 0, kElevationNone = 1, kElevationLimited = 2, kElevationFull = 3 };

// The classification from the token's facts.
int ClassifyElevation(bool typeRead, TOKEN_ELEVATION_TYPE type, bool administrator);

// The caller's elevation state; administrator receives the administrator flag.
// A limited token holds the Administrators group for denying only, so that
// case also counts such an entry as membership.
int ElevationState(bool* administrator);

}  // namespace vel
