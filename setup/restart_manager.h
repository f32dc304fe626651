#pragma once
// The Restart Manager support: applications that hold files about to be
// replaced are shut down before the files go in and restarted when the run
// ends. The system's "rstrtmgr.dll" is bound at start-up from the system
// folder; when it or one of its functions is missing the support is off for
// the whole run (RmState -1) and every operation answers 126.
//
// SetupState.RmState: -1 not available, 0 not yet loaded, 1 loaded, 2
// session open, 3 applications shut down. An operation asked for in the
// wrong state answers 5023 (ERROR_INVALID_STATE) and does nothing.
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

namespace vel {

enum RmStates : int32_t {
  kRmUnavailable = -1,
  kRmNotLoaded = 0,
  kRmLoaded = 1,
  kRmSessionOpen = 2,
  kRmAppsShutDown = 3,
};

// Start-up: loads the library and its six functions; RmState 1, or -1 (the
// library released again) when anything is missing.
DWORD RmInit();
// Start of the main sequences, in RmState 1: opens a session (trace 0x72047
// "%lu|%s" with handle and key, RmState 2; failure trace 0x7A024).
DWORD RmBegin();
// Registers the files with the open session (RmState 2).
DWORD RmRegisterFiles(std::span<const std::wstring> files);
// Asks the open session which applications the registered files affect;
// reasons receives the reboot reasons the library reports (0 when none).
DWORD RmAffected(DWORD& reasons);
// In RmState 2: status text 290, forced shutdown with the library's
// percentage shown in the progress display (trace 0x74038, RmState 3;
// failure trace 0x7A027).
DWORD RmShutdownApps();
// End of the run, in RmState 3: status text 291, restart (trace 0x74039,
// RmState 2; failure trace 0x7A028).
DWORD RmRestartApps();
// End of the run, in RmState 2 to 4: ends the session (trace 0x72048,
// RmState 1; failure trace 0x7A026).
DWORD RmEnd();
// Shutdown of the setup: the library is released; RmState 0 unless the
// support was unavailable.
void RmRelease();

}  // namespace vel
