#pragma once
// The run driver: started by the main window's start message, it runs the
// product's two main action sequences (RunSequences) and then finishes the
// run (FinishRun, finish_run.h).
namespace vel {

// False without a database or product record. Otherwise: run phase 1, then
// the product's MainSequence and, when it names one, its ExecuteSequence,
// each from sequence depth 0 and without a progress context. A main
// sequence that does not resolve, and a negative result of either, set exit
// code 19. True.
bool RunSequences();

// A terminal server in application mode (multi-user, not the single-session
// remote desktop): installations switch the session to install mode.
bool TerminalServerInAppMode();

// A service of a later layer that this run would call is not part of the
// setup yet: trace 0x7C03D "%s|%lu" with its name and 120.
void TraceServiceLeftOut(const wchar_t* service);

}  // namespace vel
