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
// The setup title: the product name, or the library name while it is empty.
const wchar_t* SetupCaption();

}  // namespace vel
