/*
 * Connects the engine, the install items, the user interface and the external programs to the
 * state of the current run. BindRunHosts fills the hosts with two kinds of hook: addresses of
 * SetupState fields, used directly, and functions, among them small adapters that look up
 * CurrentSetup() at each call and give a neutral answer without one. It then binds the action
 * handlers list by list and reports the first error. UnbindRunHosts resets the hosts and must run
 * while SetupState still exists.
 */
#include "setup/run_driver_hosts.h"

#include "engine/action_handlers.h"
#include "engine/action_host.h"
#include "engine/ui_actions.h"
#include "external/external_host.h"
#include "external/program_actions.h"
#include "items/items_host.h"
#include "runtime/error.h"
#include "setup/extension_support.h"
#include "setup/failure.h"
#include "setup/modeless_dialogs.h"
#include "setup/process_actions.h"
#include "setup/product_registration.h"
#include "setup/pump_messages.h"
#include "setup/run_state.h"
#include "setup/setup_data_archive.h"
#include "setup/setup_state.h"
#include "setup/ui_hosts.h"
#include "ui/message_box.h"
#include "ui/progress.h"
#include "ui/ui_host.h"
#include "ui/window_actions.h"

namespace vel {
namespace {

// The pointer leads into the state's own string, so it is good only until ProductName changes or
// the state is freed; without a state the text is empty, not null.
const wchar_t* ProductName() {
  SetupState* state = CurrentSetup();
  return state ? state->ProductName.c_str() : L"";
}

void StatusText(const wchar_t* text) { SetStatusText(text); }
void StepProgress(int32_t units) { StepProgressValue(units, false); }

// What the file items read of the setup state.
ArchiveReader* StateArchive() {
  // Null without a state or before InitSetupDataServices has created the reader; ownership stays
  // with the state.
  SetupState* state = CurrentSetup();
  return state ? state->Archive.get() : nullptr;
}
const wchar_t* StateArchivePath() {
  SetupState* state = CurrentSetup();
  return state ? state->ArchivePath.c_str() : nullptr;
}
const wchar_t* StateSourceFolder() {
  SetupState* state = CurrentSetup();
  return state ? state->SourceFolder.c_str() : nullptr;
}
const uint8_t* StatePackageCode() {
  // A byte view of PackageGuid in place, not a copy, so it must not be kept past the state's life.
  SetupState* state = CurrentSetup();
  return state ? reinterpret_cast<const uint8_t*>(&state->PackageGuid) : nullptr;
}
void StatusItem(const wchar_t* text) { SetStatusItem(text); }
uint32_t StateRegisterAfterRestart() {
  SetupState* state = CurrentSetup();
  return state ? state->RegisterAfterRestart : 0;
}
uint32_t StateRunPhase() {
  SetupState* state = CurrentSetup();
  return state ? state->RunPhase : 0;
}
void SetStateRegisterAfterRestart(uint32_t value) {
  if (SetupState* state = CurrentSetup()) state->RegisterAfterRestart = value;
}
void SetStateFontsChanged(uint32_t changed) {
  if (SetupState* state = CurrentSetup()) state->FontsChanged = changed;
}

bool StateElevated() {
  SetupState* state = CurrentSetup();
  return state && state->Elevation != 0;
}

// The programs and scripts: what they read of the setup core, and their actions.
DWORD BindExternalHost() {
  // The hooks are set before the handlers are bound, so that a bound action finds them ready.
  ExternalHost& external = CurrentExternalHost();
  external.topModeless = TopModeless;
  external.elevated = StateElevated;
  BindExtensionHooks();
  return BindActionHandlerList(ExternalActionBindings());
}

}  // namespace

DWORD BindRunHosts() {
  SetupState* state = CurrentSetup();
  if (!state) return ERROR_INVALID_PARAMETER;

  ActionHost& engine = EngineHost();
  // Direct addresses into SetupState: they would dangle once it is freed, and a write through
  // installStatus would bypass SetInstallStatus with its trace, exit code and mirrored variable.
  engine.sequenceDepth = &state->SequenceDepth;
  engine.progressStep = &state->ProgressStep;
  engine.cancelSuppressed = &state->Progress.CancelSuppressed;
  engine.cancelMarked = &state->Progress.CancelMarked;
  engine.installStatus = &state->InstallStatus;
  engine.setExitCode = SetExitCode;
  engine.setInstallStatus = SetInstallStatus;
  // Passed as a reader function, not an address, because CurrentQuietLevel first reloads the field
  // from its variable once the run has begun.
  engine.quietLevel = CurrentQuietLevel;
  engine.productName = ProductName;
  engine.isFailureFatal = IsFailureFatal;
  engine.reportInstallFailure = ReportInstallFailure;
  engine.messageBox = ShowRunMessageBoxV;
  engine.pumpMessages = UiPumpMessages;
  engine.setStatusText = StatusText;
  engine.stepProgress = StepProgress;
  engine.resetProgress = ResetProgress;

  // The user interface is bound at start-up already; a run driven without
  // the start-up (the tests') gets it here.
  BindUiHosts();

  ItemsHost& items = CurrentItemsHost();
  items.journal = &state->Journal;
  items.keepMarkedItems = CurrentKeepMarkedItems;
  items.archiveReader = StateArchive;
  items.openArchive = OpenSetupArchive;
  items.archivePath = StateArchivePath;
  items.sourceFolder = StateSourceFolder;
  items.packageCode = StatePackageCode;
  items.setRebootNeeded = SetRebootNeeded;
  items.setDeferredReplace = SetDeferredReplace;
  items.deferredReplace = CurrentDeferredReplace;
  items.registerAfterRestart = StateRegisterAfterRestart;
  items.setRegisterAfterRestart = SetStateRegisterAfterRestart;
  items.setFontsChanged = SetStateFontsChanged;
  items.beginProgressBand = BeginProgressBand;
  items.advanceProgress = AdvanceProgress;
  items.setStatusItem = StatusItem;
  items.runPhase = StateRunPhase;
  DWORD error = BindActionHandlerList(UiActionBindings());
  // The binding call is an argument, so the next list is attempted even after a failure, and the
  // first error is the one kept.
  error = FirstError(error, BindActionHandlerList(WindowActionBindings()));
  error = FirstError(error, BindActionHandlerList(RegistrationActionBindings()));
  error = FirstError(error, BindActionHandlerList(ProcessActionBindings()));
  error = FirstError(error, BindExternalHost());
  // After the engine's host is filled: it sets the journal hook.
  return FirstError(error, BindItemActions());
}

void UnbindRunHosts() {
  ResetActionHost();
  UnbindUiHosts();
  ResetItemsHost();
  ResetExternalHost();
}

}  // namespace vel
