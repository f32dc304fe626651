#pragma once
// What the setup core supplies to the install items, and the registration it
// calls at start-up. The items sit below the setup core: the run state, the
// failure rules, the status text and the mode come through the engine's hosts
// (action_host.h: setInstallStatus, reportInstallFailure, setStatusText;
// product_host.h: setupMode); what only the items need is here.
//
// The rollback journal of the run belongs to the run driver, which names it
// here for the engine's journal hook and passes it to CommitAll and
// RollbackAll itself.
#include <windows.h>

#include <cstdint>
#include <string>

namespace vel {

class RollbackJournal;
struct ArchiveReader;

struct ItemsHost {
  // The run's journal, which the engine's journal hook fills. Null (no run
  // under way): nothing is journaled.
  RollbackJournal* journal = nullptr;
  // KeepMarkedItems (/u), reloaded from its variable 519. Unset: 0.
  uint32_t (*keepMarkedItems)() = nullptr;

  // ---- The file sources and the file placement ----
  // The setup's archive reader (SetupState.Archive); null: there is none.
  ArchiveReader* (*archiveReader)() = nullptr;
  // Opens an archive in that reader with the setup's password, next-volume
  // and check-progress callbacks (OpenSetupArchive): the package code (16
  // bytes) and the archive id required of every volume when given; opened
  // receives the path actually opened. Unset: 1359.
  DWORD (*openArchive)(const wchar_t* path, const uint8_t* packageCode, uint64_t archiveId,
                       std::wstring& opened) = nullptr;
  // The run's archive path (SetupState.ArchivePath; symbol 524 VezPath
  // writes it) and source folder (SetupState.SourceFolder, /s:).
  const wchar_t* (*archivePath)() = nullptr;
  const wchar_t* (*sourceFolder)() = nullptr;
  // The package identifier (SetupState.PackageGuid, 16 bytes).
  const uint8_t* (*packageCode)() = nullptr;
  // The reboot setters of the run state.
  void (*setRebootNeeded)(uint32_t needed) = nullptr;
  void (*setDeferredReplace)(uint32_t deferred) = nullptr;
  // DeferredReplace through its reader (an assignment to its variable
  // counts), and RegisterAfterRestart: the registration waits for "/register".
  uint32_t (*deferredReplace)() = nullptr;
  uint32_t (*registerAfterRestart)() = nullptr;
  void (*setRegisterAfterRestart)(uint32_t value) = nullptr;
  // FontsChanged: the run driver broadcasts WM_FONTCHANGE at the end.
  void (*setFontsChanged)(uint32_t changed) = nullptr;
  // The progress display: a band of width tenths of a percent over range
  // units, units done in it, and the item text (symbol 500 VlsActionItem).
  void (*beginProgressBand)(int32_t width, uint64_t range) = nullptr;
  void (*advanceProgress)(uint64_t units) = nullptr;
  void (*setStatusItem)(const wchar_t* text) = nullptr;
  // Delivers an event of the item actions to the extension library; unset
  // when the package carries none.
  void (*extensionEvent)(uint32_t event) = nullptr;
  // The run phase (SetupState.RunPhase: 1 sequences running, 3 rolling
  // back); the assembly actions choose their records by it. Unset: 0.
  uint32_t (*runPhase)() = nullptr;
};

// The process-wide host; the setup core sets the fields it owns.
ItemsHost& CurrentItemsHost();
// Every hook unset, no journal.
void ResetItemsHost();

// KeepMarkedItems through the hook; 0 without one.
uint32_t HostKeepMarkedItems();

// The hooks above with their defaults: no reader, no path, no identifier;
// the setters, the progress and the events do nothing without their hook.
ArchiveReader* HostArchiveReader();
DWORD HostOpenArchive(const wchar_t* path, const uint8_t* packageCode, uint64_t archiveId, std::wstring& opened);
std::wstring HostArchivePath();
std::wstring HostSourceFolder();
const uint8_t* HostPackageCode();
void HostSetRebootNeeded(uint32_t needed);
void HostSetDeferredReplace(uint32_t deferred);
uint32_t HostDeferredReplace();
uint32_t HostRegisterAfterRestart();
void HostSetRegisterAfterRestart(uint32_t value);
void HostSetFontsChanged(uint32_t changed);
void HostBeginProgressBand(int32_t width, uint64_t range);
void HostAdvanceProgress(uint64_t units);
void HostSetStatusItem(const wchar_t* text);
void HostExtensionEvent(uint32_t event);
uint32_t HostRunPhase();

// Binds the items to the action engine: the engine's journalAppend hook
// appends to the host's journal. The setup core calls it after filling the engine's
// host (ResetActionHost unsets it again). Returns the first error of the
// handler-table bindings of the item actions.
DWORD BindItemActions();

}  // namespace vel
