#pragma once
// What the setup core supplies to the user interface. The user interface sits
// below the setup core, so it reaches the run's state through this context:
// the setup core fills it at start-up once SetupState exists (pointing the
// fields at SetupState's own and the hooks at its functions) and calls
// ResetUiHost before the state is freed.
//
// Unset parts leave their behaviour out: no database means nothing is
// published to symbols and symbol references are not expanded; no quiet level
// means 0; no default owner means the variables' main window; no pump means
// status changes do not let messages run. The fields start out pointing at
// storage of the user interface's own.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/progress_model.h"

namespace vel {

struct SetupDatabase;

// The caption of every box and built-in dialog while no product name is known.
inline constexpr const wchar_t* kSetupLibraryName = L"Orvex setup library";

struct UiHost {
  // SetupState fields, read (and for the progress model written) in place.
  SetupDatabase* const* database;     // Database: the loaded setup database or null
  const std::wstring* productName;    // ProductName: the caption when not empty
  const uint32_t* rightToLeft;        // RightToLeft: boxes are laid out right to left
  ProgressModel* progress;            // Progress

  // The quiet level of the run (CurrentQuietLevel: symbol 505 when a
  // database is loaded).
  uint32_t (*quietLevel)() = nullptr;
  // The owner of a message box or dialog that names none: OwnerWindow with no
  // progress context (the top modeless dialog, else the main window).
  HWND (*defaultOwner)() = nullptr;
  // Lets pending window messages run (PumpMessages).
  void (*pumpMessages)() = nullptr;

  // What a waiting page needs of the setup core: the pump itself with the
  // number of messages it handled, the quit request (SetupState
  // QuitRequested), the exit code setter and the exception filter of the
  // start-up region (it traces 0x7C000 and sets exit code -1).
  uint32_t (*pumpCounted)() = nullptr;
  uint32_t* quitRequested = nullptr;
  uint32_t (*setExitCode)(uint32_t code) = nullptr;
  bool (*faultFilter)(const EXCEPTION_RECORD& record) = nullptr;
  // The modeless dialog stack (PushModeless, RemoveModeless).
  void (*pushModeless)(HWND window) = nullptr;
  HWND (*removeModeless)(HWND window) = nullptr;
  // SetupState BroadcastWindows: the controls that the refresh reaches.
  std::vector<HWND>* broadcastWindows = nullptr;
  // What the About box says of the setup library: its version text and
  // build description.
  std::wstring (*libraryVersion)() = nullptr;
  const wchar_t* buildDescription = nullptr;
};

// The process-wide context; the setup core sets the fields it owns.
UiHost& UiContext();
// Every hook unset, every field back at the user interface's own storage.
void ResetUiHost();

// The context's parts with their defaults.
SetupDatabase* UiDatabase();
uint32_t UiQuietLevel();
HWND UiDefaultOwner();
bool UiRightToLeft();
ProgressModel& UiProgress();
void UiPumpMessages();
// The dialog engine's view of the setup core; each does nothing (or answers
// as a run without a quit request would) while its hook is unset.
uint32_t UiPumpCounted();
bool UiQuitRequested();
void UiRequestQuit();
void UiSetExitCode(uint32_t code);
bool UiFaultFilter(const EXCEPTION_RECORD& record);
void UiPushModeless(HWND window);
void UiRemoveModeless(HWND window);
std::vector<HWND>& UiBroadcastWindows();
// The setup title: the product name, or the library name while it is empty.
const wchar_t* SetupCaption();

}  // namespace vel
