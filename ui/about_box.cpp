/*
 * Runs the About box as a modal dialog whose procedure fills in the version and build texts on
 * opening and closes on OK or Cancel.
 */
#include "runtime/format.h"
#include "ui/builtin_dialog_common.h"
#include "ui/builtin_dialogs.h"
#include "ui/dialog_messages.h"
#include "ui/dialog_template.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const UiHost& host = UiContext();
      // Both host entries may be null; the item then shows the library name without a version, or
      // no description.
      std::wstring version = host.libraryVersion ? host.libraryVersion() : std::wstring();
      SetDlgItemTextW(dialog, kItemMain, FormatText(L"%s %s", kSetupLibraryName, version.c_str()).c_str());
      SetDlgItemTextW(dialog, kItemThird, host.buildDescription ? host.buildDescription : L"");
      PrepareBuiltinDialog(dialog, MB_OKCANCEL);
      return TRUE;
    }
    case WM_COMMAND:
      // Enter and Esc arrive with a zero high word, which equals BN_CLICKED.
      if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowAboutBox(HWND owner) {
  if (UiQuietLevel() != 0) return;
  RunModalFromResource(kDialogAbout, AboutProc, kLayoutByLanguage, owner, 0);
}

}  // namespace vel
