#pragma once
// Gathering the facts of the running system into SetupState at start-up.
namespace vel {

// Fills the languages, the system folder and the other system facts of
// SetupState. False ends the start-up (exit code 2 unless a step already set
// another one).
bool InitEnvironment();

}  // namespace vel
