/*
 * Lets the user pick one of the database's languages in a modal dialog and returns the picked
 * record. The LanguageRequest travels as the dialog's creation parameter and is kept in DWLP_USER,
 * where later messages find it. On creation the list is filled and then the dialog is shrunk to
 * fit, in that order, since the fit counts the lines. OK or a double click stores the selected
 * record in the request; Cancel, a missing selection and a quiet run give the preselected record.
 */
#include "containers/builtin_strings.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "runtime/format.h"
#include "ui/builtin_dialog_common.h"
#include "ui/builtin_dialogs.h"
#include "ui/dialog_messages.h"
#include "ui/dialog_template.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

constexpr int kListTabStop = 80;  // dialog units

// Lives on the stack of ShowLanguageDialog, which the modal call keeps in place while the dialog
// uses it; chosen stays null until a selection is confirmed.
struct LanguageRequest {
  SetupDatabase* db = nullptr;
  Record* preselected = nullptr;
  Record* chosen = nullptr;
};

void FillList(HWND list, const LanguageRequest& request) {
  int tab = kListTabStop;
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  for (Record* language : request.db->languages) {
    if (!IsRecordOf(language, rec::lang::kTag)) continue;
    std::wstring line = FormatText(L"%s\t%s", Get(*language, rec::lang::FullName).c_str(),
                                   Get(*language, rec::lang::ShortName).c_str());
    // The returned index is where the line landed, so the record is attached there and the
    // selection later leads back to it without parsing the text.
    LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (index < 0) continue;
    SendMessageW(list, LB_SETITEMDATA, index, reinterpret_cast<LPARAM>(language));
    if (language == request.preselected) SendMessageW(list, LB_SETCURSEL, index, 0);
  }
}

void MoveUp(HWND window, int by) {
  RECT rect;
  GetWindowRect(window, &rect);
  POINT corner{rect.left, rect.top};
  // GetWindowRect gives screen coordinates, but SetWindowPos takes a child's position relative to
  // its parent.
  if (HWND parent = GetParent(window); parent && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
    ScreenToClient(parent, &corner);
  SetWindowPos(window, nullptr, corner.x, corner.y - by, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A short list shrinks to its lines and one more; the dialog and its OK
// button take up the room.
void FitList(HWND dialog, HWND list) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  const LRESULT itemHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  if (count < 0 || itemHeight <= 0) return;
  RECT rect;
  GetWindowRect(list, &rect);
  // With 3 lines of 16 pixels in a list 200 pixels high, wanted is 64 and saved 136; a list no
  // higher than wanted is left alone.
  const int wanted = static_cast<int>((count + 1) * itemHeight);
  const int height = rect.bottom - rect.top;
  if (wanted >= height) return;
  const int saved = height - wanted;
  SetWindowPos(list, nullptr, 0, 0, rect.right - rect.left, wanted, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {IDOK, IDCANCEL})
    if (HWND button = GetDlgItem(dialog, id)) MoveUp(button, saved);
  RECT outer;
  GetWindowRect(dialog, &outer);
  SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top - saved,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitLanguageDialog(HWND dialog, LanguageRequest& request) {
  SetDlgItemTextW(dialog, kItemSecond, LoadRunString(kStringSelectLanguage).c_str());
  HWND list = GetDlgItem(dialog, kItemMain);
  FillList(list, request);
  FitList(dialog, list);
  PrepareBuiltinDialog(dialog, MB_OKCANCEL);
  SetFocus(list);
}

void EndWithSelection(HWND dialog, LanguageRequest& request) {
  HWND list = GetDlgItem(dialog, kItemMain);
  LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // Without a selection the index is LB_ERR (-1), chosen stays null and the caller falls back to
  // the preselected language.
  if (index >= 0) request.chosen = reinterpret_cast<Record*>(SendMessageW(list, LB_GETITEMDATA, index, 0));
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK LanguageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* request = reinterpret_cast<LanguageRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitLanguageDialog(dialog, *reinterpret_cast<LanguageRequest*>(lParam));
      // FALSE keeps the focus that InitLanguageDialog gave the list; TRUE would let the dialog
      // manager move it.
      return FALSE;
    case WM_COMMAND:
      // Messages can arrive before WM_INITDIALOG has stored the request.
      if (!request) return FALSE;
      if ((LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) ||
          (LOWORD(wParam) == kItemMain && HIWORD(wParam) == LBN_DBLCLK)) {
        EndWithSelection(dialog, *request);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

Record* ShowLanguageDialog(SetupDatabase& db, Record* preselected) {
  if (UiQuietLevel() != 0) return preselected;
  LanguageRequest request{&db, preselected, nullptr};
  INT_PTR result = RunModalFromResource(kDialogLanguage, LanguageProc, kLayoutByLanguage, nullptr,
                                        reinterpret_cast<LPARAM>(&request));
  return result == IDOK && request.chosen ? request.chosen : preselected;
}

}  // namespace vel
