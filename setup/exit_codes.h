#pragma once
// The process exit codes of Setup.exe. The first non-zero code set during a
// run wins (SetExitCode); the start-up's own code counts only when none was set.
#include <cstdint>

namespace vel {

enum SetupExitCodes : uint32_t {
  kExitSuccess = 0,
  kExitFatal = 0xFFFFFFFFu,          // -1: no setup state, runtime error, message loop failure
  kExitStartupFailed = 2,            // message 483 or a failed start-up step
  kExitSetupDataNotLoaded = 3,
  kExitDatabaseNotSaved = 4,
  kExitCancelled = 5,
  kExitInstallFailed = 6,
  kExitHelpShown = 9,                // /? or /help
  kExitAccessRefused = 10,
  kExitRequirementsNotMet = 11,
  kExitRestartNeeded = 12,
  kExitRunningApplications = 13,
  kExitOtherProductNotRemoved = 14,
  kExitArchiveNotDeciphered = 15,
  kExitNoDiskSpace = 16,
  kExitNoWriteAccess = 17,
  kExitExtensionRefused = 18,
  kExitSequenceFailed = 19,
  kExitAlreadyRunning = 20,
};

}  // namespace vel
