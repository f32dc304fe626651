/*
 * Runs the setup from the raw command line to the process exit code. SetupMain hands
 * RunStartupSteps to SetupMainWith, which creates the state, runs the body under an exception
 * guard and then tears everything down, however the body ended.
 */
#include "setup/setup_main.h"

#include <windows.h>

#include "runtime/command_line.h"
#include "runtime/trace_log.h"
#include "setup/command_line_options.h"
#include "setup/command_line_trace.h"
#include "setup/exception_frame.h"
#include "setup/exit_codes.h"
#include "runtime/runtime_message.h"
#include "setup/init_environment.h"
#include "setup/library_version.h"
#include "setup/main_window.h"
#include "setup/prepare_setup.h"
#include "setup/reboot_decision.h"
#include "setup/setup_data.h"
#include "setup/setup_state.h"
#include "setup/shutdown.h"
#include "setup/ui_hosts.h"

namespace vel {

// Needs the state and the argument vector that SetupMainWith prepares. The first failing step ends
// the sequence with its own code, and the cleanup is left to the caller.
uint32_t RunStartupSteps() {
  SetupState* state = CurrentSetup();
  if (!ParseCommandLine(state->ArgVector.size(), state->ArgVector.items().data())) return kExitHelpShown;
  if (!InitEnvironment()) return kExitStartupFailed;
  BindUiHosts();
  if (LoadSetupData() != 0) return kExitSetupDataNotLoaded;
  if (!PrepareSetup()) return kExitStartupFailed;
  if (!RegisterWindowClasses()) return kExitStartupFailed;
  return RunMainWindow() ? kExitSuccess : kExitSequenceFailed;
}

int SetupMainWith(const wchar_t* commandLine, StartupBody body) {
  SetErrorMode(SEM_FAILCRITICALERRORS);
  LogOpen(kLogNameRandom);
  if (!InitSetupState()) return static_cast<int>(kExitFatal);
  SetupState* state = CurrentSetup();

  TraceLibraryBanner();
  TraceArgs(kTraceCommandLine, CommandLineForTrace(commandLine).c_str());
  SplitCommandLine(commandLine, kSplitResponseFiles, state->ArgVector);

  uint32_t code = kExitSuccess;
  auto protectedSteps = [&code, body] { code = body(); };
  if (!RunGuarded(protectedSteps)) {
    ReportFatal(L"Runtime error - terminating.\r\n");
    // When the body is cut short its assignment to code never happens, so code would still say
    // success.
    code = kExitFatal;
  }

  // Windows does not unregister a class while one of its windows exists, so the user interface is
  // closed first.
  CloseUserInterface();
  UnbindUiHosts();
  UnregisterWindowClasses();
  ShutdownSetup();
  // A recorded code wins over the body's result, even over kExitFatal: if a failed database save
  // recorded 4, the process returns 4.
  if (state->ExitCode != 0) code = state->ExitCode;
  // Read now because FreeSetupState resets the records, which would turn the request back to 0.
  const bool restart = SetupRecords().rebootAtExit != 0;
  FreeSetupState();
  if (restart) RestartSystemAtExit();
  return static_cast<int>(code);
}

int SetupMain(const wchar_t* commandLine) { return SetupMainWith(commandLine, RunStartupSteps); }

}  // namespace vel
