/*
 * Asks for a password in a modal dialog and hands it back as ANSI bytes in the caller's array.
 * ShowPasswordDialog passes the address of a request on its stack, PasswordProc keeps it in
 * DWLP_USER, and on OK TakeEntry writes through it into the array. OK and Cancel both overwrite
 * the edit before the dialog ends. On a false result the array is zeroed.
 */
#include <cstring>
#include <vector>

#include "ui/builtin_dialog_common.h"
#include "ui/builtin_dialogs.h"
#include "ui/dialog_messages.h"
#include "ui/dialog_template.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

struct PasswordRequest {
  uint32_t attempt = 0;
  bool masked = true;
  std::array<char, kPasswordDialogCells>* password = nullptr;
};

constexpr int kItemPrompt = kItemSecond;
constexpr int kItemRetry = kItemThird;

void InitPasswordDialog(HWND dialog, const PasswordRequest& request) {
  PrepareBuiltinDialog(dialog, MB_OKCANCEL);
  HWND edit = GetDlgItem(dialog, kItemMain);
  // One cell less than the array has, which leaves room for the terminator.
  SendMessageW(edit, EM_LIMITTEXT, kPasswordDialogCells - 1, 0);
  if (!request.masked) SendMessageW(edit, EM_SETPASSWORDCHAR, 0, 0);
  if (HWND retry = GetDlgItem(dialog, kItemRetry)) ShowWindow(retry, request.attempt > 0 ? SW_SHOW : SW_HIDE);
  SetFocus(edit);
}

// The entry in the ANSI code page; the wide copy is wiped.
void TakeEntry(HWND dialog, std::array<char, kPasswordDialogCells>& password) {
  std::vector<wchar_t> typed(kPasswordDialogCells, L'\0');
  GetDlgItemTextW(dialog, kItemMain, typed.data(), static_cast<int>(typed.size()));
  password.fill('\0');
  // The length -1 converts the terminator too. The call returns 0 when the bytes do not fit, as
  // double-byte characters can cause; clearing the array then leaves no partial password.
  int bytes = WideCharToMultiByte(CP_ACP, 0, typed.data(), -1, password.data(),
                                  static_cast<int>(password.size()), nullptr, nullptr);
  if (bytes <= 0) password.fill('\0');
  password.back() = '\0';
  // A plain fill just before the vector is freed could be optimized away.
  SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
}

void WipeEdit(HWND dialog) {
  // The edit's own buffer goes with the window; overwrite it first.
  HWND edit = GetDlgItem(dialog, kItemMain);
  std::vector<wchar_t> blank(kPasswordDialogCells, L' ');
  blank.back() = L'\0';
  SetWindowTextW(edit, blank.data());
}

INT_PTR CALLBACK PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive before WM_INITDIALOG has stored the pointer.
  auto* request = reinterpret_cast<PasswordRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitPasswordDialog(dialog, *reinterpret_cast<PasswordRequest*>(lParam));
      // FALSE keeps the focus that InitPasswordDialog set on the edit.
      return FALSE;
    case WM_COMMAND:
      // Enter and Esc arrive as IDOK and IDCANCEL with a zero high word, which equals BN_CLICKED.
      if (HIWORD(wParam) != BN_CLICKED || !request) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        TakeEntry(dialog, *request->password);
      } else if (LOWORD(wParam) != IDCANCEL) {
        return FALSE;
      }
      WipeEdit(dialog);
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool ShowPasswordDialog(uint32_t attempt, bool masked, std::array<char, kPasswordDialogCells>& password) {
  password.fill('\0');
  if (UiQuietLevel() >= 2) return false;
  PasswordRequest request{attempt, masked, &password};
  INT_PTR result = RunModalFromResource(kDialogPassword, PasswordProc, kLayoutByLanguage, nullptr,
                                        reinterpret_cast<LPARAM>(&request));
  if (result == IDOK) return true;
  SecureZeroMemory(password.data(), password.size());
  return false;
}

}  // namespace vel
