#pragma once
// Gathering the facts of the running system into SetupState at start-up.
#include <cstdint>

namespace vel {

// Fills the languages, the system folder, the executable's own version
// resource and product name, the Windows version and edition, the CPU and
// memory facts, the elevation state and the screen facts of SetupState, with
// their trace lines. False ends the start-up (exit code 2 unless a step
// already set another one).
bool InitEnvironment();

// The Elevation field from the token's classification (1 to 3) and the
// administrator flag: the flag when the rights are full, else 0.
uint32_t ElevationFieldOf(int classification, bool administrator);

}  // namespace vel
