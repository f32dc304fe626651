#pragma once
// RunProgram: the one way the setup starts another program (an external
// program, a script's interpreter, a registration tool, an uninstaller).
// It starts the process directly with standard input and output redirected
// to files, or through the shell with a verb; waits while the user
// interface keeps running; takes the exit code; optionally waits for a
// second process; and reports the outcome in symbol 456 LastExitCode and
// the trace log.
#include <windows.h>

#include <cstdint>
#include <string>

#include "variables/symbols.h"

namespace vel {

struct SetupDatabase;

// The action flags of the programs an action runs.
enum ProgramFlags : uint32_t {
  kProgramFailsOnNonZero = 0x20,          // an exit code other than 0 is a failure
  kProgramFailsOnZero = 0x40,             // an exit code of 0 is a failure
  kProgramSecretArguments = 0x80,         // the arguments are traced as "*HIDDEN*"
  kProgramInExecute = 0x10000,            // runs in the Execute slot
  kProgramInCommit = 0x20000,             // runs in the Commit slot
  kProgramInRollback = 0x40000,           // runs in the Rollback slot
  kProgramThroughShell = 0x100000,        // ShellExecuteExW with the verb
  kProgramWait = 0x200000,                // wait for the process (busy progress meanwhile)
  kProgramWaitNotCancellable = 0x400000,  // the user cannot end the wait
  kProgramHideWindows = 0x800000,         // hide the main window and its pop-ups while waiting
  kProgramDesktopShell = 0x2000000,       // start as the logged-on user through the desktop shell
};

// 456 LastExitCode is kSymbolLastExitCode of variables/symbols.h.
inline constexpr uint32_t kSymbolLastStdout = 497;

struct ProgramLaunch {
  std::wstring program;        // empty: the arguments are the whole command line
  std::wstring arguments;
  std::wstring workingFolder;  // empty: the program's folder, else the current one
  std::wstring secondProcess;  // executable name pattern to wait for afterwards; empty: none
  std::wstring inputFile;      // standard input (direct start only); empty: none
  std::wstring outputFile;     // standard output and error (direct start only); empty: none
  std::wstring verb;           // shell start: empty "open", "elevate", "runas", ...
  int32_t showMode = SW_SHOWNORMAL;
  uint32_t flags = 0;          // ProgramFlags
  uint32_t waitTime = INFINITE;
  // The arguments come from a hidden variable: traced as "*HIDDEN*" even
  // without kProgramSecretArguments.
  bool hiddenArguments = false;
};

// The longest command line CreateProcessW accepts, in characters with its
// terminator; a longer one is refused before the call (error 206).
inline constexpr size_t kCommandLineCells = 32768;

// Starts and (with kProgramWait) waits for the program. True when the
// process was started. exitCode is 0 unless the process was waited for; a
// process still running when the wait ended reads STILL_ACTIVE (259). A
// start failure leaves its error code in LastExitCode.
bool RunProgram(SetupDatabase& db, const ProgramLaunch& launch, uint32_t& exitCode);

// Waits for the handle while window messages keep running (PollCancel).
// True when the process ended within waitTime milliseconds; false on time
// out, on a failed wait, or when cancellable and the run was cancelled
// during the wait.
bool WaitForProcess(HANDLE process, uint32_t waitTime, bool cancellable);

}  // namespace vel
