#pragma once
// The only writers of the run state in SetupState (exit code, installation
// status, run phase, reboot state) and the readers of the fields that a
// package may change through their built-in variables.
#include <cstdint>

namespace vel {

// Numbers of the built-in variables that mirror SetupState fields.
enum MirrorVariable : uint32_t {
  kVarSourceDir = 408,
  kVarExitCode = 502,
  kVarInstalled = 503,
  kVarQuiet = 505,
  kVarRebootMode = 506,
  kVarRebootRequired = 507,
  kVarRunMode = 508,
  kVarStatus = 509,
  kVarFilesInUse = 510,
  kVarUpgrade = 519,
  kVarInstallLevel = 523,
  kVarArchivePath = 524,
};

enum InstallStatuses : int32_t {
  kStatusCancelled = -2,
  kStatusFailed = -1,
  kStatusNone = 0,
  kStatusInstalling = 1,
  kStatusCompleted = 2,
};

enum RunPhases : uint32_t {
  kPhaseStartup = 0,
  kPhaseSequences = 1,
  kPhaseFinalizing = 2,
  kPhaseRollingBack = 3,
  kPhaseDone = 4,
};

// The first non-zero code wins: once set, later calls return it unchanged.
// Traces 0x72015 "%d|%d" (0, code) when it stores. Returns the stored code.
uint32_t SetExitCode(uint32_t code);
// Once negative the status never changes. Traces 0x72005 "%d|%d" (old, new);
// a negative status sets exit code 5 (cancelled, -2) or 6 and traces 0x7A000
// "%d|%d" (status, exit code). Returns the stored status.
int32_t SetInstallStatus(int32_t status);
// Traces 0x72034 "%d|%d" (old, new).
void SetRunPhase(uint32_t phase);
void SetRebootOption(int32_t option);
void SetRebootNeeded(uint32_t needed);
void SetDeferredReplace(uint32_t deferred);

// Readers of the mirrored fields. With a database loaded and the run begun
// (RunPhase above 0), the field is first reloaded from its built-in variable
// so that assignments by the package count. The setters store the variable
// too while a database is loaded.
uint32_t CurrentExitCode();
int32_t CurrentRebootOption();
uint32_t CurrentRebootNeeded();
uint32_t CurrentDeferredReplace();
uint32_t CurrentKeepMarkedItems();
uint32_t CurrentSetupMode();
uint32_t CurrentQuietLevel();

}  // namespace vel
