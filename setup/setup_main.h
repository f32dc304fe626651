#pragma once
// The start-up order of the setup and the rule that makes its exit code.
#include <cstdint>

namespace vel {

// Runs the start-up steps and the run; returns the process exit code: the
// first code set with SetExitCode during the run, else the code of the step
// that ended the start-up (9 after /? or /help, 2 for a failed environment
// step, 3 when the setup data could not be loaded, -1 for a runtime error).
int SetupMain(const wchar_t* commandLine);

// Steps 6 to 11 of the start-up (from the command line to the end of the
// run) as SetupMain runs them inside its exception frame; 0 or an exit code.
// The body is replaceable so that a test can run its own inside the frame.
using StartupBody = uint32_t (*)();
uint32_t RunStartupSteps();

// SetupMain with another body for the protected region.
int SetupMainWith(const wchar_t* commandLine, StartupBody body);

}  // namespace vel
