// A real Win32 service for the service tests. Started with --service it
// connects to the service control manager (started any other way it only
// prints how it is used, since the dispatcher call would wait for a manager
// that never asks). It writes a line to its marker file on start, stop,
// pause and continue, reports its pending states with wait hints, and can be
// told to fail its start (--fail-start) or to take long to stop (--slow-stop
// MS). The options come from the command line the manager starts it with
// and from the start arguments.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
SERVICE_STATUS g_state{};
HANDLE g_stopEvent = nullptr;
std::wstring g_marker;
DWORD g_slowStopMs = 0;
bool g_failStart = false;
wchar_t g_name[256] = L"VelTestService";

void Mark(const wchar_t* what) {
  if (g_marker.empty()) return;
  HANDLE file = CreateFileW(g_marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[512];
  int n = std::snprintf(line, sizeof line, "%ls %ls\r\n", what, g_name);
  DWORD written = 0;
  if (n > 0) WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
  CloseHandle(file);
}

void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD waitHint = 0) {
  static DWORD checkPoint = 1;
  g_state.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_state.dwCurrentState = state;
  g_state.dwWin32ExitCode = exitCode;
  g_state.dwWaitHint = waitHint;
  bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                 state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
  g_state.dwCheckPoint = pending ? checkPoint++ : 0;
  g_state.dwControlsAccepted =
      state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
  SetServiceStatus(g_status, &g_state);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      Report(SERVICE_STOP_PENDING, NO_ERROR, 3000);
      SetEvent(g_stopEvent);
      return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
      Report(SERVICE_PAUSE_PENDING, NO_ERROR, 2000);
      Mark(L"pause");
      Report(SERVICE_PAUSED);
      return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
      Report(SERVICE_CONTINUE_PENDING, NO_ERROR, 2000);
      Mark(L"continue");
      Report(SERVICE_RUNNING);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void ReadOptions(int argc, wchar_t** argv) {
  for (int i = 0; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--marker" && i + 1 < argc) g_marker = argv[++i];
    else if (a == L"--fail-start") g_failStart = true;
    else if (a == L"--slow-stop" && i + 1 < argc) g_slowStopMs = static_cast<DWORD>(_wtoi(argv[++i]));
  }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  if (argc > 0 && argv[0]) wcsncpy(g_name, argv[0], 255);
  ReadOptions(static_cast<int>(argc), argv);
  g_status = RegisterServiceCtrlHandlerExW(g_name, Handler, nullptr);
  if (!g_status) return;
  Report(SERVICE_START_PENDING, NO_ERROR, 3000);
  if (g_failStart) {
    Mark(L"fail");
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
    return;
  }
  g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Mark(L"start");
  Report(SERVICE_RUNNING);
  WaitForSingleObject(g_stopEvent, INFINITE);
  // A slow stop keeps reporting progress, as a service that flushes its work would.
  for (DWORD waited = 0; waited < g_slowStopMs; waited += 500) {
    Report(SERVICE_STOP_PENDING, NO_ERROR, 3000);
    Sleep(500);
  }
  Mark(L"stop");
  Report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool serviceMode = false;
  for (int i = 1; i < argc; ++i)
    if (std::wstring(argv[i]) == L"--service") serviceMode = true;
  if (!serviceMode) {
    std::fputs("usage: e2e_test_service --service [--marker FILE] [--fail-start] [--slow-stop MS]\n", stdout);
    return 2;
  }
  ReadOptions(argc, argv);
  SERVICE_TABLE_ENTRYW table[] = {{g_name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
