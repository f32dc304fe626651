#pragma once
// The process-wide setup state: options from the command line, the mode, the
// run state, the system facts and the loaded setup database. One instance,
// created by InitSetupState and released at the very end of SetupMain.
//
// Fields marked "var N" are mirrored in built-in variable N. Only the setters
// and readers of run_state.h touch ExitCode, InstallStatus, RunPhase and the
// reboot fields; the other mirrored fields are read through those readers too.
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/resource_load.h"
#include "items/rollback_journal.h"
#include "runtime/command_line.h"
#include "runtime/version_info.h"
#include "ui/progress_model.h"

namespace vel {

struct SetupDatabase;  // the loaded setup database
struct ArchiveReader;  // the archive reader object

inline constexpr const wchar_t* kLibraryBanner = L"Orvex setup library";

enum SetupModes : uint32_t {
  kModeUnknown = 0,
  kModeInstall = 1,
  kModeRemove = 2,
  kModeRegister = 3,
  kModeRepair = 4,
  kModeResume = 5,
};

struct SetupState {
  HANDLE InstanceMutex = nullptr;  // single-instance mutex; closed by ShutdownSetup
  HWND MainWindow = nullptr;
  uint32_t ShowCommand = 0;  // SW_SHOWDEFAULT at start, SW_HIDE under quiet level 2 or more
  uint32_t QuitRequested = 0;
  uint32_t ExitCode = 0;          // first non-zero value wins; var 502
  uint32_t KeepMarkedItems = 0;   // /u; var 519
  uint32_t ForceInstall = 0;      // /f
  int32_t ArchiveCheck = 0;       // /c; -1 when absent
  uint32_t FreshPackage = 0;      // var 503 holds the negation
  uint32_t SetupMode = 0;         // var 508
  int32_t InstallStatus = 0;      // var 509
  uint32_t RunPhase = 0;
  uint32_t QuietLevel = 0;        // /q; var 505
  int32_t ScopeOption = 0;        // /a; -1 when absent
  uint32_t FailureMask = 0;       // /e, /f; all classes at start
  int32_t RmState = 0;
  uint32_t RmSession = 0;
  std::wstring RmSessionKey;
  int32_t RebootOption = 0;       // /b; -1 when absent; var 506
  uint32_t RebootNeeded = 0;      // var 507
  uint32_t DeferredReplace = 0;   // var 510
  uint32_t RegisterAfterRestart = 0;
  uint32_t FontsChanged = 0;
  ArgumentList ArgVector;         // argument 0 is the executable's path
  std::wstring SetupDataPath;     // /d:path, then the database or archive loaded
  std::wstring InstallArgument;   // the text after /install:
  std::wstring LogFileOption;     // /log:file
  std::array<uint8_t, 64> PasswordBuffer{};  // /p:, ANSI, at most 63 bytes; always scrambled
  GUID PackageGuid{};
  uint64_t Size1Total = 0;
  uint64_t InstallTotal = 0;
  uint64_t RemoveTotal = 0;
  uint64_t FreeSpace = 0;
  std::wstring ProductName;       // the banner until the database supplies a name
  std::wstring CachedSetupPath;
  std::wstring ArchivePath;       // /z:path; var 524
  std::wstring SourceFolder;      // /s:path; var 408
  vel::VersionInfo VersionInfo;   // the running executable's version resource
  ProgressModel Progress;
  uint32_t ProgressStep = 0;
  uint32_t ActiveCpu = 0;         // 1 x86, 0x100 x64, 0x200 ARM64
  uint32_t SupportedCpus = 0;
  MEMORYSTATUSEX MemoryStatus{};
  std::wstring UserName;
  std::wstring UserDomain;
  std::wstring UserSid;
  std::wstring SystemFolder;
  uint32_t OsKind = 0;
  uint32_t OsIsServerCore = 0;
  uint32_t Elevation = 0;
  uint32_t ScreenWidth = 0;
  uint32_t ScreenHeight = 0;
  uint32_t DpiX = 0;
  uint32_t DpiY = 0;
  uint32_t ColorBits = 0;
  uint32_t ScalePercent = 0;
  HIMAGELIST StateImageList = nullptr;  // the option-state images; made by InitEnvironment
  HMODULE Comctl32 = nullptr;
  HMODULE Shell32 = nullptr;
  HMODULE Msi = nullptr;
  HMODULE WinInet = nullptr;
  SetupDatabase* Database = nullptr;
  std::unique_ptr<ArchiveReader> Archive;  // complete where the state is freed
  int32_t SequenceDepth = 0;
  RollbackJournal Journal;  // the run's journal: the run driver binds and finishes it
  uint16_t RequestedLanguage = 0;  // /l:id; 0xFFFF when absent
  uint16_t SystemLanguage = 0;
  uint16_t UserLanguage = 0;
  uint16_t UiLanguage = 0;         // change it through SetUiLanguage
  uint32_t RightToLeft = 0;
  std::vector<HWND> BroadcastWindows;
  std::vector<HWND> OptionListeners;
};

// Process-wide companions of SetupState that live outside it.
struct SetupProcessRecords {
  ResourceContainerBlock container;    // the executable's resource container; empty when it failed to load
  uint32_t rebootAtExit = 0;           // set by the run driver: SetupMain then asks for a restart
  IMalloc* shellAllocator = nullptr;   // obtained by InitEnvironment, released by ShutdownSetup
  bool oleInitialized = false;         // OleInitialize succeeded; ShutdownSetup uninitialises it
};

// The state; null before InitSetupState and after FreeSetupState.
SetupState* CurrentSetup();
SetupProcessRecords& SetupRecords();

// Creates the state with its start values and loads the executable's resource
// container (a failure is traced as 0x7C03F with the error; the start-up goes on
// without it). False when the state cannot be allocated.
bool InitSetupState();
// Releases the state and the process records.
void FreeSetupState();

// The user-interface language: the language of every text looked up in the
// resource container and of every trace line.
void SetUiLanguage(uint16_t language);

// "Unknown", "Install", "Remove", "Register", "Repair", "Resume"; modes 6 and
// above give "Unknown".
const wchar_t* ModeName(uint32_t mode);

}  // namespace vel
