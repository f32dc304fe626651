/*
 * Shows a modeless progress window that its owner drives with messages. OpenProgressWindow
 * allocates the state, WM_INITDIALOG attaches it to the window, and WM_NCDESTROY frees it.
 * ProgressMessage applies the progress messages to the state and redraws the bar. Cancel just sets
 * a flag, which the owner reads with kProgressQueryCancelled before it decides to call
 * CloseProgressWindow.
 */
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "containers/resource_strings.h"
#include "ui/builtin_dialog_common.h"
#include "ui/builtin_dialogs.h"
#include "ui/dialog_messages.h"
#include "ui/dialog_template.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

constexpr int kMarqueeStep = 51;
constexpr UINT kMarqueeInterval = 500;  // ms

struct ProgressWindowState {
  // Read during WM_INITDIALOG and not again, so the caller's text need not outlive
  // OpenProgressWindow.
  uintptr_t text = 0;  // string id or text, for WM_INITDIALOG
  uint64_t total = 0;
  uint64_t done = 0;
  int position = 0;
  int step = 1;
  bool looping = false;
  bool cancelled = false;
};

ProgressWindowState* StateOf(HWND window) {
  return reinterpret_cast<ProgressWindowState*>(GetWindowLongPtrW(window, DWLP_USER));
}

void ShowPosition(HWND window, ProgressWindowState& state) {
  SendDlgItemMessageW(window, kItemSecond, PBM_SETPOS, static_cast<WPARAM>(state.position), 0);
}

// done x 1024 / total, at most 1024; 0 without a total.
void Recompute(ProgressWindowState& state) {
  if (state.total == 0) {
    state.position = 0;
    return;
  }
  // With done 300 and total 1200 the position is 300 * 1024 / 1200 = 256. In 64 bits the product
  // would overflow once done reaches 2^54.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(state.done) * kProgressBarRange / state.total;
  state.position = static_cast<int>(scaled > kProgressBarRange ? kProgressBarRange : static_cast<int>(scaled));
}

void Advance(ProgressWindowState& state, int by) {
  state.position += by;
  // Starts over instead of stopping at the end: with step 51 the bar reaches 1020 after 20 steps,
  // and the next one, 1071, becomes 0.
  if (state.position > kProgressBarRange) state.position = 0;
}

void InitProgressWindow(HWND window, ProgressWindowState& state) {
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
  PrepareBuiltinDialog(window, MB_OKCANCEL);
  wchar_t text[1024];
  LoadText(state.text, text, text + std::size(text) - 1);
  SetDlgItemTextW(window, kItemMain, text);
  // The range goes first, because the control's default range ends at 100 and would limit a larger
  // position.
  SendDlgItemMessageW(window, kItemSecond, PBM_SETRANGE32, 0, kProgressBarRange);
  ShowPosition(window, state);
}

// The table's messages; false for any other.
bool ProgressMessage(HWND window, ProgressWindowState& state, UINT message, WPARAM wParam, LPARAM lParam,
                     LRESULT& result) {
  result = 0;
  switch (message) {
    case kProgressStep:
      Advance(state, 1);
      break;
    case kProgressSetPosition:
      state.position = static_cast<int>(wParam);
      break;
    case kProgressQueryCancelled:
      result = state.cancelled ? 1 : 0;
      return true;
    case kProgressSetTotal:
      // The 64-bit amount comes by address, so it must stay valid until the message has been
      // handled. A null address keeps the total and just recomputes.
      if (lParam) state.total = *reinterpret_cast<const uint64_t*>(lParam);
      Recompute(state);
      break;
    case kProgressAddDone:
      // Adds to the count, so senders pass the units done since their last message and not the
      // sum.
      if (lParam) state.done += *reinterpret_cast<const uint64_t*>(lParam);
      Recompute(state);
      break;
    case kProgressMarquee:
      state.looping = true;
      state.step = kMarqueeStep;
      // A repeated marquee message replaces the timer with the same id and does not add a second
      // one.
      SetTimer(window, kProgressTimerId, kMarqueeInterval, nullptr);
      break;
    default:
      return false;
  }
  ShowPosition(window, state);
  return true;
}

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitProgressWindow(window, *reinterpret_cast<ProgressWindowState*>(lParam));
    // FALSE stops the dialog manager from setting the focus, in line with SW_SHOWNOACTIVATE at
    // opening.
    return FALSE;
  }
  ProgressWindowState* state = StateOf(window);
  // Messages sent before WM_INITDIALOG or after WM_NCDESTROY find no state.
  if (!state) return FALSE;
  LRESULT result = 0;
  if (ProgressMessage(window, *state, message, wParam, lParam, result)) {
    // A dialog procedure's return value just says whether the message was handled; the sender gets
    // its answer through DWLP_MSGRESULT.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
  }
  switch (message) {
    case WM_TIMER:
      if (wParam != kProgressTimerId) return FALSE;
      if (state->looping) Advance(*state, state->step);
      ShowPosition(window, *state);
      return TRUE;
    case WM_COMMAND:
      // Cancel only tells: the caller asks and closes the window.
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) state->cancelled = true;
      return TRUE;
    case WM_NCDESTROY:
      KillTimer(window, kProgressTimerId);
      // The pointer is cleared before the state is deleted, so a later message cannot reach freed
      // memory.
      SetWindowLongPtrW(window, DWLP_USER, 0);
      delete state;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

HWND OpenProgressWindow(HWND owner, const wchar_t* text) {
  if (UiQuietLevel() >= 2) return nullptr;
  auto state = std::make_unique<ProgressWindowState>();
  state->text = reinterpret_cast<uintptr_t>(text);
  HWND window = CreateModelessFromResource(kDialogProgress, ProgressProc, kLayoutByLanguage, owner,
                                           reinterpret_cast<LPARAM>(state.get()));
  if (!window) return nullptr;
  state.release();  // freed in WM_NCDESTROY
  UiPushModeless(window);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  return window;
}

void CloseProgressWindow(HWND window) {
  // Accepts a null handle and a window that is already destroyed.
  if (!window || !IsWindow(window)) return;
  // Taken off the modeless list while the handle is still valid.
  UiRemoveModeless(window);
  DestroyWindow(window);
}

}  // namespace vel
