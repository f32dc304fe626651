#pragma once
// What the layers above the variables supply. The setup core fills these
// hooks at start-up (after SetupState exists), the predefined-symbol code
// fills the target-folder hooks, the engine the component states. A hook
// that is not set leaves the matching behaviour out: no language (default
// texts), no main window (no refresh timer), no side effect.
#include <windows.h>

#include <cstdint>

namespace vel {

struct SetupDatabase;
struct Record;

struct VariablesHost {
  // The run's user-interface language (SetupState UiLanguage); 0 selects the
  // default text of every localized value.
  LANGID (*uiLanguage)() = nullptr;
  // The hidden main window: target of the 10 ms refresh timer 0xABCD and the
  // owner window of shell folder queries.
  HWND (*mainWindow)() = nullptr;
  // Whether any window is there to be refreshed (SetupState BroadcastWindows
  // is not empty). The refresh timer only sends to those windows, so without
  // one it is not started: a quiet run changes its status symbols for every
  // file, and each start of a timer is a round trip to the window server.
  // Unset: always.
  bool (*refreshWanted)() = nullptr;

  // Side effects of writing symbol 505 VlsQuiet and 524 VezPath: the new
  // quiet level goes into SetupState; every non-empty new archive path is
  // offered, and the setup core copies it when it differs from its own.
  void (*quietLevelChanged)(uint32_t quietLevel) = nullptr;
  void (*archivePathChanged)(const wchar_t* path) = nullptr;

  // Writing 426 PRIMARYFOLDER re-chooses the watched target-folder symbol
  // (WatchTargetFolder); writing the watched symbol updates the target volume
  // symbols 427-429.
  void (*primaryFolderChanged)(SetupDatabase& db) = nullptr;
  void (*watchedFolderChanged)(SetupDatabase& db) = nullptr;

  // The requested state of a component or feature record (its RunAction);
  // conditions map 1 to "3" and 2 to "2". Without the hook every requested
  // state reads "-1".
  int32_t (*requestedComponentState)(SetupDatabase& db, const Record& component) = nullptr;

  // Entry 0 to 9 of the system folder table, or null when it is not filled.
  const wchar_t* (*systemFolder)(unsigned index) = nullptr;

  // True when the registry root "HKEY_ALL_USERS" maps to HKEY_CURRENT_USER
  // (a per-user installation); false or unset: HKEY_LOCAL_MACHINE.
  bool (*allUsersIsCurrentUser)() = nullptr;
};

// The process-wide hooks; callers set the fields they own.
VariablesHost& Host();

// The UI language through the hook, 0 without one.
LANGID HostUiLanguage();
// The main window through the hook, null without one.
HWND HostMainWindow();
bool HostRefreshWanted();

}  // namespace vel
