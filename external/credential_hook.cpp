/*
 * Installs a hook on the calling thread for a "runas" shell call, and from it adjusts the dialog
 * as soon as that dialog has initialised. The verb and the system version are checked first, and
 * an empty hook is returned when either rules it out.
 */
#include "external/credential_hook.h"

#include <string>

#include "runtime/os_version.h"
#include "runtime/runtime_context.h"
#include "runtime/string_compare.h"

namespace vel {
namespace {

// Items of the "Run As" dialog and of its credential control.
constexpr int kCredentialControlItem = 261;
constexpr int kOtherUserChoiceItem = 260;
constexpr int kUserNameItem = 1005;

bool IsCredentialControl(HWND window) {
  wchar_t name[32] = {};
  return window && GetClassNameW(window, name, 32) > 0 && lstrcmpiW(name, L"SysCredential") == 0;
}

LRESULT CALLBACK AfterWindowProcedure(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // This hook type runs after the window procedure, so the dialog has already handled its own
    // initialisation and cannot overwrite the choice made here.
    if (message->message == WM_INITDIALOG) {
      HWND credential = GetDlgItem(message->hwnd, kCredentialControlItem);
      // Other dialogs of the thread pass through here too; the control's class tells them apart.
      if (IsCredentialControl(credential)) {
        SendDlgItemMessageW(message->hwnd, kOtherUserChoiceItem, BM_CLICK, 0, 0);
        if (HWND userName = GetDlgItem(credential, kUserNameItem)) SetFocus(userName);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool RunAsNeedsCredentialHook(const OSVERSIONINFOEXW& version) {
  // Versions 5.1 and 5.2 pass; 5.0 and 6.0 do not.
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 5 && version.dwMinorVersion != 0;
}

UniqueHook HookRunAsDialog(const std::wstring& verb) {
  if (!EqualIgnoreCase(verb, L"runas") || QueryOsVersion() != 0) return UniqueHook();
  const RuntimeContext* context = Runtime();
  if (!context || !RunAsNeedsCredentialHook(context->osVersion)) return UniqueHook();
  return UniqueHook(SetWindowsHookExW(WH_CALLWNDPROCRET, AfterWindowProcedure, nullptr, GetCurrentThreadId()));
}

}  // namespace vel
