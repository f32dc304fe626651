/*
 * Binds the Restart Manager functions at run time and drives one session through them. Once RmInit
 * has loaded the library, each session operation passes CheckState, calls through the pointers in
 * Library(), and moves RmState on, where it does so at all, only after success. The session handle
 * travels from RmBegin to the later calls in SetupState. Files are registered before the shutdown,
 * and the restart comes before RmEnd and RmRelease. Shutdown and restart report through
 * ShowPercent, which also pumps messages while they block.
 */
#include "setup/restart_manager.h"

#include <restartmanager.h>

#include <vector>

#include "runtime/handles.h"
#include "runtime/system_library.h"
#include "runtime/trace_log.h"
#include "setup/pump_messages.h"
#include "setup/setup_state.h"
#include "ui/progress.h"

namespace vel {
namespace {

constexpr uint16_t kStringShuttingDown = 290;  // "Shutting down applications"
constexpr uint16_t kStringRestarting = 291;    // "Restarting applications"
constexpr UINT kFirstListRoom = 64;

using StartSessionFn = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using EndSessionFn = DWORD(WINAPI*)(DWORD);
using RegisterResourcesFn = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
using GetListFn = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);
using ShutdownFn = DWORD(WINAPI*)(DWORD, ULONG, RM_WRITE_STATUS_CALLBACK);
using RestartFn = DWORD(WINAPI*)(DWORD, DWORD, RM_WRITE_STATUS_CALLBACK);

// The function pointers are valid only while module holds the DLL, so Release clears them together
// with it.
struct RestartLibrary {
  UniqueLibrary module;
  StartSessionFn startSession = nullptr;
  EndSessionFn endSession = nullptr;
  RegisterResourcesFn registerResources = nullptr;
  GetListFn getList = nullptr;
  ShutdownFn shutdown = nullptr;
  RestartFn restart = nullptr;

  RestartLibrary() = default;
  RestartLibrary(const RestartLibrary&) = delete;
  RestartLibrary& operator=(const RestartLibrary&) = delete;
  ~RestartLibrary() { Release(); }
  void Release() {
    module.reset();
    startSession = nullptr;
    endSession = nullptr;
    registerResources = nullptr;
    getList = nullptr;
    shutdown = nullptr;
    restart = nullptr;
  }
};

// One library per process, like the setup state that names its state.
RestartLibrary& Library() {
  static RestartLibrary library;
  return library;
}

// 126 when the support is off, 5023 when the state is not one of [low, high].
DWORD CheckState(const SetupState* state, int32_t low, int32_t high) {
  if (!state) return ERROR_INVALID_STATE;
  if (state->RmState == kRmUnavailable) return ERROR_MOD_NOT_FOUND;
  // The module test catches a state that claims a loaded library when none is held, which would
  // otherwise mean a call through a null pointer.
  if (state->RmState < low || state->RmState > high || !Library().module) return ERROR_INVALID_STATE;
  return 0;
}

// The library reports its progress in percent; the display counts tenths.
void CALLBACK ShowPercent(UINT percent) {
  // Clamped before scaling: 45 becomes 450, and 130 becomes 1000 rather than 1300.
  SetProgressValue(static_cast<int32_t>(percent > 100 ? 100 : percent) * 10, false);
  // Shutdown and restart block their caller, so pumping here keeps the window painted and Cancel
  // answered; message handlers may therefore run before RmShutdownApps or RmRestartApps returns.
  PumpMessages();
}

}  // namespace

DWORD RmInit() {
  SetupState* state = CurrentSetup();
  if (!state) return ERROR_INVALID_STATE;
  if (state->RmState == kRmUnavailable) return ERROR_MOD_NOT_FOUND;
  if (state->RmState != kRmNotLoaded) return ERROR_INVALID_STATE;
  RestartLibrary& library = Library();
  library.Release();
  DWORD error = 0;
  library.module.reset(LoadSystemLibrary(L"rstrtmgr.dll", kLibInSystemFolder, &error));
  if (library.module) {
    library.startSession = ResolveExportAs<StartSessionFn>(library.module.get(), "RmStartSession", &error);
    library.endSession = ResolveExportAs<EndSessionFn>(library.module.get(), "RmEndSession", &error);
    library.registerResources =
        ResolveExportAs<RegisterResourcesFn>(library.module.get(), "RmRegisterResources", &error);
    library.getList = ResolveExportAs<GetListFn>(library.module.get(), "RmGetList", &error);
    library.shutdown = ResolveExportAs<ShutdownFn>(library.module.get(), "RmShutdown", &error);
    library.restart = ResolveExportAs<RestartFn>(library.module.get(), "RmRestart", &error);
  }
  // All or nothing: a partial set is dropped, and kRmUnavailable makes a later RmInit or session
  // operation answer ERROR_MOD_NOT_FOUND. The fallback code keeps a failure from returning 0 when
  // no error was recorded.
  if (!library.module || !library.startSession || !library.endSession || !library.registerResources ||
      !library.getList || !library.shutdown || !library.restart) {
    library.Release();
    state->RmState = kRmUnavailable;
    return error ? error : ERROR_PROC_NOT_FOUND;
  }
  state->RmState = kRmLoaded;
  return 0;
}

DWORD RmBegin() {
  SetupState* state = CurrentSetup();
  if (DWORD error = CheckState(state, kRmLoaded, kRmLoaded)) return error;
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  DWORD error = Library().startSession(&session, 0, key);
  if (error) {
    TraceFormat(kTraceRmStartFailed, static_cast<unsigned long>(error));
    return error;
  }
  // Guarantees a terminator before the assignment and the trace read the key as a string.
  key[CCH_RM_SESSION_KEY] = L'\0';
  state->RmSession = session;
  state->RmSessionKey = key;
  TraceFormat(kTraceRmSessionStarted, static_cast<unsigned long>(session), key);
  state->RmState = kRmSessionOpen;
  return 0;
}

DWORD RmRegisterFiles(std::span<const std::wstring> files) {
  SetupState* state = CurrentSetup();
  if (DWORD error = CheckState(state, kRmSessionOpen, kRmSessionOpen)) return error;
  // Tested after the state, so an empty list in the wrong state still gives the error; with an
  // open session it succeeds without a library call.
  if (files.empty()) return 0;
  // Borrowed pointers into the caller's strings, which must stay unchanged until the call returns.
  std::vector<LPCWSTR> names;
  names.reserve(files.size());
  for (const std::wstring& file : files) names.push_back(file.c_str());
  return Library().registerResources(state->RmSession, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0,
                                     nullptr);
}

DWORD RmAffected(DWORD& reasons) {
  reasons = 0;
  SetupState* state = CurrentSetup();
  if (DWORD error = CheckState(state, kRmSessionOpen, kRmSessionOpen)) return error;
  std::vector<RM_PROCESS_INFO> list(kFirstListRoom);
  for (;;) {
    UINT needed = 0;
    UINT count = static_cast<UINT>(list.size());
    DWORD error = Library().getList(state->RmSession, &needed, &count, list.data(), &reasons);
    if (error != ERROR_MORE_DATA) return error;
    // The list grew since the last call: make room for what the library
    // asks for (at least twice as much, so that the loop always advances).
    list.resize(needed > list.size() * 2 ? needed : list.size() * 2);
  }
}

DWORD RmShutdownApps() {
  SetupState* state = CurrentSetup();
  if (DWORD error = CheckState(state, kRmSessionOpen, kRmSessionOpen)) return error;
  SetStatusText(kStringShuttingDown);
  DWORD error = Library().shutdown(state->RmSession, RmForceShutdown, ShowPercent);
  // The state stays kRmSessionOpen here, so RmRestartApps is refused while RmEnd can still close
  // the session.
  if (error) {
    TraceFormat(kTraceRmShutdownFailed, static_cast<unsigned long>(error));
    return error;
  }
  TraceArgs(kTraceRmAppsShutDown);
  state->RmState = kRmAppsShutDown;
  return 0;
}

DWORD RmRestartApps() {
  SetupState* state = CurrentSetup();
  if (DWORD error = CheckState(state, kRmAppsShutDown, kRmAppsShutDown)) return error;
  SetStatusText(kStringRestarting);
  DWORD error = Library().restart(state->RmSession, 0, ShowPercent);
  if (error) {
    TraceFormat(kTraceRmRestartFailed, static_cast<unsigned long>(error));
    return error;
  }
  TraceArgs(kTraceRmAppsRestarted);
  // Back to an open session: a second restart is refused, and RmEnd may follow. After a failed
  // restart the state stays kRmAppsShutDown, which RmEnd accepts as well.
  state->RmState = kRmSessionOpen;
  return 0;
}

DWORD RmEnd() {
  SetupState* state = CurrentSetup();
  if (DWORD error = CheckState(state, kRmSessionOpen, 4)) return error;
  DWORD error = Library().endSession(state->RmSession);
  if (error) {
    TraceFormat(kTraceRmEndFailed, static_cast<unsigned long>(error));
    return error;
  }
  TraceArgs(kTraceRmSessionEnded);
  state->RmSession = 0;
  state->RmSessionKey.clear();
  state->RmState = kRmLoaded;
  return 0;
}

// Does not end a session: RmEnd has to come first, because it is refused once RmState is back at
// kRmNotLoaded. An unavailable library stays marked, so RmInit will not try again.
void RmRelease() {
  Library().Release();
  SetupState* state = CurrentSetup();
  if (state && state->RmState != kRmUnavailable) state->RmState = kRmNotLoaded;
}

}  // namespace vel
