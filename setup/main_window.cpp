#include "setup/main_window.h"

#include <vector>

#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/finish_run.h"
#include "setup/message_loop.h"
#include "setup/run_driver.h"
#include "setup/run_driver_hosts.h"
#include "setup/run_state.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"
#include "ui/control_types.h"
#include "ui/ui_resources.h"
#include "ui/window_classes.h"
#include "ui/window_position.h"

namespace vel {
namespace {

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// The start message: the whole run, then the way out of the loop.
void StartRun(HWND window) {
  if (!RunSequences()) SetExitCode(kExitFatal);
  FinishRun();
  if (!IsWindow(window)) {
    PostQuitMessage(static_cast<int>(CurrentExitCode()));
  } else {
    SendMessageW(window, WM_CLOSE, 0, 0);
  }
}

// The top-left corner goes to the centre of the page's rectangle, so that
// what the main window owns appears over the wizard.
void FollowPage(HWND window, const RECT* page) {
  if (!page) return;
  int x = page->left + (page->right - page->left) / 2;
  int y = page->top + (page->bottom - page->top) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BroadcastRefresh(HWND window) {
  SetupState* state = CurrentSetup();
  if (!state) return;
  // A page may leave the list while it refreshes.
  std::vector<HWND> pages = state->BroadcastWindows;
  SendRefresh(window, pages.data(), pages.size());
}

LRESULT QueryEndSession(WPARAM wParam, LPARAM lParam) {
  TraceFormat(kTraceQueryEndSession, wParam, lParam);
  SetupState* state = CurrentSetup();
  uint32_t phase = state ? state->RunPhase : kPhaseStartup;
  if (phase >= kPhaseSequences && phase <= kPhaseRollingBack) {
    SetRebootNeeded(1);
    return 0;  // refused: the installation is under way
  }
  return 1;
}

}  // namespace

WNDCLASSEXW MainWindowClass() {
  WNDCLASSEXW main{};
  main.cbSize = sizeof(main);
  main.style = CS_GLOBALCLASS;
  main.lpfnWndProc = MainWindowProc;
  main.cbWndExtra = 4;
  main.hInstance = Module();
  main.hIcon = LoadIconW(Module(), MAKEINTRESOURCEW(1));
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  main.lpszClassName = kMainWindowClass;
  return main;
}

bool RegisterWindowClasses() { return RegisterWindowClasses(MainWindowClass()); }

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      PositionWindow(window, kPositionCentre, kPositionDesktop);
      break;
    case WM_CLOSE:
      // Not destroyed here: RunMainWindow destroys the window after the loop.
      PostQuitMessage(static_cast<int>(CurrentExitCode()));
      return 0;
    case WM_QUERYENDSESSION:
      return QueryEndSession(wParam, lParam);
    case WM_ENDSESSION: TraceFormat(kTraceEndSession, wParam, lParam); return 0;
    case WM_TIMER:
      // The refresh stops its timer before it sends, so that a page that
      // changes a variable while refreshing restarts it; any other timer of
      // the main window fires once.
      if (wParam == kRefreshTimerId) {
        BroadcastRefresh(window);
      } else {
        KillTimer(window, wParam);
      }
      return 1;
    case kMsgStartRun:
      StartRun(window);
      return 0;
    case kMsgPageMoved:
      FollowPage(window, reinterpret_cast<const RECT*>(lParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RunMainWindow() {
  SetupState* state = CurrentSetup();
  if (!state) return false;
  if (DWORD error = BindRunHosts()) TraceFormat(kTraceServiceUnavailable, L"BindActionHandlers()", error);
  // The theme library and the dialog engine's fonts and brushes; a run whose
  // fonts cannot be made goes on with the templates' fonts.
  InitUserInterface();
  UseStandardControlTypes();

  bool ran = false;
  HWND window = CreateWindowExW(0, kMainWindowClass, SetupTitle(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, Module(),
                                nullptr);
  if (!window) {
    // Without a desktop to put it on (no display, or a display that refuses
    // the connection) the window cannot exist and the run cannot start.
    TraceFormat(kTraceServiceUnavailable, L"CreateWindowExW()", GetLastError());
    SetExitCode(kExitFatal);
  } else {
    state->MainWindow = window;
    if (CurrentQuietLevel() < 2) {
      ShowWindow(window, SW_SHOW);
      SetForegroundWindow(window);
    }
    if (!PostMessageW(window, kMsgStartRun, 0, 0)) {
      SetExitCode(kExitFatal);
    } else {
      MessageLoop();
      ran = true;
    }
    if (IsWindow(window)) DestroyWindow(window);
    state->MainWindow = nullptr;
  }
  UnbindRunHosts();
  return ran;
}

}  // namespace vel
