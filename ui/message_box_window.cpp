#include "ui/message_box_window.h"

#include <string>

#include "containers/resource_strings.h"
#include "ui/message_box.h"
#include "ui/window_position.h"

namespace vel {
namespace {

constexpr const wchar_t* kWatchProperty = L"VlsMessageBoxWatch";
constexpr int kFirstButtonId = IDOK;
constexpr int kLastButtonId = IDCONTINUE;

// The watch waiting for its box; set while a hook is armed and the box not yet created.
thread_local MessageBoxWatch* t_pending = nullptr;


LRESULT CALLBACK BoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* watch = static_cast<MessageBoxWatch*>(GetPropW(window, kWatchProperty));
  if (!watch) return DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC original = watch->original;
  switch (message) {
    case WM_NCCREATE: {
      LRESULT result = CallWindowProcW(original, window, message, wParam, lParam);
      PositionWindow(window, kPositionCentre, 0);
      if (watch->timeout != INFINITE) SetTimer(window, kMessageBoxTimerId, watch->timeout, nullptr);
      return result;
    }
    case WM_INITDIALOG: {
      // Captioned before the default handling too, so that a system that lays
      // the box out there (Wine) measures the captions the box will show.
      CaptionButtons(window, watch->style);
      LRESULT result = CallWindowProcW(original, window, message, wParam, lParam);
      CaptionButtons(window, watch->style);
      // The system's own layout of the box may have moved it: centre it again.
      PositionWindow(window, kPositionCentre, 0);
      return result;
    }
    case WM_TIMER:
      if (wParam != kMessageBoxTimerId) break;
      KillTimer(window, kMessageBoxTimerId);
      EndDialog(window, watch->defaultAnswer);
      return 0;
    case WM_NCDESTROY:
      KillTimer(window, kMessageBoxTimerId);
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      RemovePropW(window, kWatchProperty);
      watch->window = nullptr;
      return CallWindowProcW(original, window, message, wParam, lParam);
    default:
      break;
  }
  return CallWindowProcW(original, window, message, wParam, lParam);
}

bool IsDialogWindow(HWND window) {
  wchar_t name[16] = {};
  return GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770";
}

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  // The box is the first dialog window; helper windows the system creates
  // for the thread (input method windows) are passed over.
  if (code == HCBT_CREATEWND && t_pending && IsDialogWindow(window)) {
    MessageBoxWatch* watch = t_pending;
    t_pending = nullptr;
    if (SetPropW(window, kWatchProperty, watch)) {
      watch->window = window;
      watch->original = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxProcedure)));
      if (!watch->original) {
        RemovePropW(window, kWatchProperty);
        watch->window = nullptr;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void CaptionButtons(HWND box, UINT style) {
  for (int id = kFirstButtonId; id <= kLastButtonId; ++id) {
    HWND button = GetDlgItem(box, id);
    uint16_t stringId = ButtonCaptionId(id, style);
    if (!button || !stringId) continue;
    // A missing string keeps the system's caption rather than leaving the button blank.
    std::wstring caption = LoadRunString(stringId);
    if (!caption.empty()) SetWindowTextW(button, caption.c_str());
  }
}

MessageBoxHook::MessageBoxHook(MessageBoxWatch& watch) : previous_(t_pending) {
  hook_ = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
  if (hook_) t_pending = &watch;
}

MessageBoxHook::~MessageBoxHook() {
  if (!hook_) return;
  UnhookWindowsHookEx(hook_);
  t_pending = previous_;
}

}  // namespace vel
