#include "setup/run_state.h"

#include "external/extension_library.h"
#include "runtime/trace_log.h"
#include "setup/setup_state.h"
#include "variables/symbols.h"

namespace vel {
namespace {

// The one place where a mirrored field meets its built-in variable. While a
// database is loaded a store also sets variable `number`. A load reloads the
// field from the variable once the run has begun: during the start-up the
// fields are the truth (InitSymbols publishes them; before that the variables
// still hold the package's defaults), from the run on an action that assigns
// the variable decides. A variable the database lacks leaves the field alone.
SetupDatabase* MirrorDatabase() {
  SetupState* state = CurrentSetup();
  return state ? state->Database : nullptr;
}

template <class T>
void StoreMirrored(T& field, T value, MirrorVariable number) {
  field = value;
  if (SetupDatabase* db = MirrorDatabase()) SetSymbolInteger(*db, number, static_cast<int32_t>(value));
}

template <class T>
T LoadMirrored(T& field, MirrorVariable number) {
  SetupState* state = CurrentSetup();
  SetupDatabase* db = MirrorDatabase();
  if (db && state->RunPhase != kPhaseStartup) {
    if (const Record* symbol = FindSymbolByNumber(*db, number)) field = static_cast<T>(SymbolAsInteger(*db, symbol));
  }
  return field;
}

}  // namespace

// The setters reload their field first: a code or status that the package set
// through the variable counts as set.
uint32_t SetExitCode(uint32_t code) {
  SetupState* state = CurrentSetup();
  if (!state) return code;
  if (LoadMirrored(state->ExitCode, kVarExitCode) != 0) return state->ExitCode;
  TraceFormat(kTraceExitCode, 0, static_cast<int>(code));
  StoreMirrored(state->ExitCode, code, kVarExitCode);
  return state->ExitCode;
}

int32_t SetInstallStatus(int32_t status) {
  SetupState* state = CurrentSetup();
  if (!state) return status;
  if (LoadMirrored(state->InstallStatus, kVarStatus) < 0) return state->InstallStatus;
  TraceFormat(kTraceInstallStatus, state->InstallStatus, status);
  StoreMirrored(state->InstallStatus, status, kVarStatus);
  if (status < 0) {
    uint32_t exitCode = SetExitCode(status == kStatusCancelled ? 5u : 6u);
    TraceFormat(kTraceRunFailed, status, static_cast<int>(exitCode));
    CallExtension(VEX_EVENT_RUN_FAILED);
  }
  return state->InstallStatus;
}

void SetRunPhase(uint32_t phase) {
  SetupState* state = CurrentSetup();
  if (!state) return;
  TraceFormat(kTraceRunPhase, static_cast<int>(state->RunPhase), static_cast<int>(phase));
  state->RunPhase = phase;
}

void SetRebootOption(int32_t option) {
  if (SetupState* state = CurrentSetup()) StoreMirrored(state->RebootOption, option, kVarRebootMode);
}

void SetRebootNeeded(uint32_t needed) {
  if (SetupState* state = CurrentSetup()) StoreMirrored(state->RebootNeeded, needed, kVarRebootRequired);
}

void SetDeferredReplace(uint32_t deferred) {
  if (SetupState* state = CurrentSetup()) StoreMirrored(state->DeferredReplace, deferred, kVarFilesInUse);
}

uint32_t CurrentExitCode() {
  SetupState* state = CurrentSetup();
  return state ? LoadMirrored(state->ExitCode, kVarExitCode) : 0;
}

int32_t CurrentRebootOption() {
  SetupState* state = CurrentSetup();
  return state ? LoadMirrored(state->RebootOption, kVarRebootMode) : -1;
}

uint32_t CurrentRebootNeeded() {
  SetupState* state = CurrentSetup();
  return state ? LoadMirrored(state->RebootNeeded, kVarRebootRequired) : 0;
}

uint32_t CurrentDeferredReplace() {
  SetupState* state = CurrentSetup();
  return state ? LoadMirrored(state->DeferredReplace, kVarFilesInUse) : 0;
}

uint32_t CurrentKeepMarkedItems() {
  SetupState* state = CurrentSetup();
  return state ? LoadMirrored(state->KeepMarkedItems, kVarUpgrade) : 0;
}

uint32_t CurrentSetupMode() {
  SetupState* state = CurrentSetup();
  return state ? LoadMirrored(state->SetupMode, kVarRunMode) : 0;
}

uint32_t CurrentQuietLevel() {
  SetupState* state = CurrentSetup();
  return state ? LoadMirrored(state->QuietLevel, kVarQuiet) : 0;
}

}  // namespace vel
