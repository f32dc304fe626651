#pragma once
// What the setup core supplies to the action engine. The engine sits below the
// setup core and the user interface, so it reaches the run state, the
// failure rules, the message box and the progress display through these hooks;
// the setup core fills them at start-up once SetupState exists (pointing the
// state fields at SetupState's own) and calls ResetActionHost before the
// state is freed.
//
// A hook that is not set leaves its behaviour out: no status text, no
// progress, no journal; no message box means the default answer; no quiet
// level means 0; no failure rule means every class is fatal (so cancelling is
// allowed and the nesting failure ends the run). The state fields start out
// pointing at storage of the engine's own.
#include <windows.h>

#include <cstdarg>
#include <cstdint>

namespace vel {

struct SetupDatabase;
struct Record;
struct EventBlock;

struct ActionHost {
  // SetupState fields that the engine reads and writes in place.
  int32_t* sequenceDepth;        // SequenceDepth: running sequences
  uint32_t* progressStep;        // ProgressStep: progress units per executed action
  uint32_t* cancelSuppressed;    // Progress.CancelSuppressed
  uint32_t* cancelMarked;        // Progress.CancelMarked
  const int32_t* installStatus;  // InstallStatus (written only through setInstallStatus)
  // ActiveCpu and SupportedCpus come from the product host (product_host.h).

  // The run state's setters and readers (run_state.h of the setup core).
  uint32_t (*setExitCode)(uint32_t code) = nullptr;
  int32_t (*setInstallStatus)(int32_t status) = nullptr;
  uint32_t (*quietLevel)() = nullptr;                 // CurrentQuietLevel
  const wchar_t* (*productName)() = nullptr;          // SetupState ProductName
  // Failure rules (failure.h of the setup core).
  bool (*isFailureFatal)(uint32_t classes) = nullptr;
  bool (*reportInstallFailure)(uint32_t classes, bool showMessage) = nullptr;

  // The message box (VlsShowMessageBoxV with the run's message box timeout):
  // owner (null: the default owner), style, default answer, a string id below
  // 0x10000 or a text pointer, and the arguments for its format.
  int (*messageBox)(HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, va_list args) = nullptr;
  // Lets pending window messages run (PumpMessages).
  void (*pumpMessages)() = nullptr;

  // The progress display: SetStatusText, StepProgressValue (by ProgressStep
  // after an action), ResetProgress.
  void (*setStatusText)(const wchar_t* text) = nullptr;
  void (*stepProgress)(int32_t units) = nullptr;
  void (*resetProgress)() = nullptr;

  // The rollback journal: called after every Execute slot, whatever the result.
  void (*journalAppend)(SetupDatabase& db, Record& action, const EventBlock* context, int32_t result) = nullptr;
};

// The process-wide hooks; the setup core sets the fields it owns.
ActionHost& EngineHost();
// Every hook unset, every state field back at the engine's own storage (zero).
void ResetActionHost();

// The hooks with their defaults.
uint32_t HostQuietLevel();
int32_t HostInstallStatus();
bool HostIsFailureFatal(uint32_t classes);
void HostSetExitCode(uint32_t code);
int ShowHostMessageBox(HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, ...);

}  // namespace vel
