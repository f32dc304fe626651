#include "setup/init_environment.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include "items/assembly_cache.h"
#include "runtime/os_version.h"
#include "runtime/runtime_context.h"
#include "runtime/system_library.h"
#include "runtime/token.h"
#include "runtime/trace_log.h"
#include "runtime/version_info.h"
#include "setup/cpu_facts.h"
#include "setup/display_setup.h"
#include "setup/exit_codes.h"
#include "setup/instance_mutex.h"
#include "setup/restart_manager.h"
#include "setup/run_state.h"
#include "setup/screen_facts.h"
#include "setup/setup_data.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

constexpr uint16_t kStringInitializationError = 483;  // "Setup initialization error"

// System and user default languages; the user-interface language starts as
// the user's. The system folder is kept only when its length is 1 to 259; it
// is also where the system libraries are loaded from.
void ReadLanguagesAndSystemFolder(SetupState& state) {
  state.SystemLanguage = GetSystemDefaultLangID();
  state.UserLanguage = GetUserDefaultLangID();
  SetUiLanguage(state.UserLanguage);
  wchar_t folder[MAX_PATH + 1] = {};
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length >= 1 && length <= 259) state.SystemFolder.assign(folder, length);
  SetSystemFolder(state.SystemFolder);
}

// The executable's own version resource names the product, and its
// "PackageCode" value the single-instance mutex. False when another setup of
// the package runs (exit code 20) or the mutex cannot be created (2).
bool ReadOwnVersion(SetupState& state) {
  const RuntimeContext* context = Runtime();
  if (!context || OpenVersionInfo(context->executablePath.c_str(), state.VersionInfo) != 0) return true;
  const wchar_t* name = VersionString(state.VersionInfo, L"ProductName");
  state.ProductName = name ? name : kLibraryBanner;
  DWORD error = AcquireInstanceMutex(VersionString(state.VersionInfo, L"PackageCode"));
  if (error) SetExitCode(error == ERROR_ALREADY_EXISTS ? kExitAlreadyRunning : kExitStartupFailed);
  return error == 0;
}

bool FailStartup() {
  ShowSetupMessage(kStringInitializationError, MB_OK | MB_ICONERROR, IDOK);
  SetExitCode(kExitStartupFailed);
  return false;
}

// The OS version block, then the CPU and memory facts.
bool ReadSystemFacts(SetupState& state) {
  if (QueryOsVersion() != 0) return false;
  RefreshOsVersion();
  CpuFacts cpu = ReadCpuFacts();
  state.ActiveCpu = ActiveCpuOf(cpu);
  state.SupportedCpus = SupportedCpusOf(cpu);
  state.MemoryStatus = MEMORYSTATUSEX{};
  state.MemoryStatus.dwLength = sizeof(state.MemoryStatus);
  return GlobalMemoryStatusEx(&state.MemoryStatus) != FALSE;
}

void ReadEdition(SetupState& state) {
  state.OsKind = OsEditionCode();
  state.OsIsServerCore = IsServerCoreEdition(state.OsKind) ? 1 : 0;
  TraceFormat(kTracePlatform, static_cast<unsigned long>(state.OsKind), state.ActiveCpu, state.SupportedCpus);
}

void ReadElevation(SetupState& state, const OSVERSIONINFOEXW& os) {
  if (os.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    state.Elevation = 1;
    return;
  }
  bool administrator = false;
  int classification = ElevationState(&administrator);
  TraceFormat(kTraceElevation, classification, administrator ? 1 : 0);
  state.Elevation = ElevationFieldOf(classification, administrator);
}

// OLE for the shell's objects (shortcuts, file dialogs) and the shell's task
// allocator for the item lists it hands out.
bool InitOle(SetupProcessRecords& records) {
  HRESULT result = OleInitialize(nullptr);
  if (FAILED(result)) {
    TraceFormat(kTraceServiceUnavailable, L"OleInitialize()", static_cast<unsigned long>(result));
    return false;
  }
  records.oleInitialized = true;
  result = SHGetMalloc(&records.shellAllocator);
  if (FAILED(result)) {
    records.shellAllocator = nullptr;
    TraceFormat(kTraceServiceUnavailable, L"SHGetMalloc()", static_cast<unsigned long>(result));
    return false;
  }
  return true;
}

void ReadScreen(SetupState& state, const OSVERSIONINFOEXW& os) {
  ScreenFacts screen = ReadScreenFacts();
  state.ScreenWidth = screen.width;
  state.ScreenHeight = screen.height;
  state.DpiX = screen.dpiX;
  state.DpiY = screen.dpiY;
  state.ColorBits = screen.colorBits;
  state.ScalePercent = screen.scalePercent;
  TraceFormat(kTraceSystemFacts, os.dwPlatformId, os.dwMajorVersion, os.dwMinorVersion, os.dwBuildNumber,
              os.szCSDVersion, os.wServicePackMajor, os.wServicePackMinor, os.wProductType, os.wSuiteMask,
              static_cast<unsigned long>(state.OsKind), state.OsIsServerCore, 1);
  TraceFormat(kTraceScreen, state.ScreenWidth, state.ScreenHeight, state.DpiX, state.DpiY, state.ColorBits,
              state.ScalePercent);
}

}  // namespace

uint32_t ElevationFieldOf(int classification, bool administrator) {
  return (classification == kElevationFull && administrator) ? 1 : 0;
}

bool InitEnvironment() {
  SetupState* state = CurrentSetup();
  if (!state) return false;
  ReadLanguagesAndSystemFolder(*state);
  if (!ReadOwnVersion(*state)) return false;
  if (!ReadSystemFacts(*state)) return FailStartup();
  const OSVERSIONINFOEXW& os = Runtime()->osVersion;
  ReadEdition(*state);
  ReadElevation(*state, os);
  ReadScreen(*state, os);
  if (!InitOle(SetupRecords())) return FailStartup();
  InitDisplay(*state);
  // Side-by-side and .NET support: a missing cache only turns its store off
  // (its assemblies' files fall back to the system folder).
  LoadAssemblyCaches();
  RmInit();  // a missing library turns the support off, nothing more
  InitSetupDataServices();
  return true;
}

}  // namespace vel
