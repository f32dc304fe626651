#include "setup/pump_messages.h"

#include "runtime/runtime_message.h"
#include "setup/exception_frame.h"
#include "setup/exit_codes.h"
#include "setup/modeless_dialogs.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

void RequestQuit() {
  if (SetupState* state = CurrentSetup()) state->QuitRequested = 1;
}

bool QuitRequested() {
  SetupState* state = CurrentSetup();
  return state && state->QuitRequested;
}

// One message; false when it was WM_QUIT and the pump must stop.
bool HandleMessage(MSG& msg) {
  if (msg.message == WM_QUIT) {
    SetExitCode(static_cast<uint32_t>(msg.wParam));
    RequestQuit();
    return false;
  }
  if (msg.message == WM_TIMER) {
    DispatchMessageW(&msg);
    return true;
  }
  if (!msg.hwnd) return true;
  HWND top = TopModeless();
  if (top && IsDialogMessageW(top, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

}  // namespace

uint32_t PumpMessages() {
  // The count lives outside the frame: after an exception it is what was
  // handled up to the faulting message.
  uint32_t count = 0;
  auto body = [&count] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ++count;
      if (!HandleMessage(msg)) break;
    }
  };
  if (!RunGuarded(body)) {
    ReportFatal(L"Runtime error - terminating.\r\n");
    SetExitCode(kExitFatal);
    RequestQuit();
  }
  return count;
}

void PumpWait(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (!QuitRequested()) {
    ULONGLONG now = GetTickCount64();
    if (now >= end) break;
    DWORD result = MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT,
                                               MWMO_INPUTAVAILABLE);
    if (result != WAIT_OBJECT_0) break;  // timeout or failure
    PumpMessages();
  }
}

}  // namespace vel
