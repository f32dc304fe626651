/*
 * Runs the modal folder dialog, where an edit and a folder tree offer two ways to name a path.
 * Selecting a folder in the tree writes its path into the edit, but typing does not move the tree;
 * OK takes what the edit holds. The request lives on ShowFolderBrowser's stack and reaches the
 * dialog procedure through WM_INITDIALOG and then DWLP_USER.
 */
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "runtime/path_sanitize.h"
#include "ui/builtin_dialog_common.h"
#include "ui/builtin_dialogs.h"
#include "ui/dialog_messages.h"
#include "ui/dialog_template.h"
#include "ui/folder_tree.h"

namespace vel {
namespace {

// Valid only while the modal call runs. The prompt and the result belong to the caller; the
// initial path is a copy because it may get a separator appended.
struct FolderRequest {
  const wchar_t* prompt;
  std::wstring initialPath;
  std::wstring* result;
};

constexpr int kItemEdit = kItemMain;
constexpr int kItemTree = kItemSecond;

std::wstring EditText(HWND dialog) {
  HWND edit = GetDlgItem(dialog, kItemEdit);
  // One cell more for the terminator, then cut to the count really copied: "C:\Apps" needs 8 cells
  // and ends as 7 characters.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  return text;
}

void EnableOk(HWND dialog) { EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLengthW(GetDlgItem(dialog, kItemEdit)) > 0); }

void InitFolderBrowser(HWND dialog, const FolderRequest& request) {
  PrepareBuiltinDialog(dialog, MB_OKCANCEL);
  if (request.prompt && *request.prompt) SetWindowTextW(dialog, request.prompt);
  // Leaves a cell for the terminator. The limit holds for typing, not for text set by the program.
  SendDlgItemMessageW(dialog, kItemEdit, EM_LIMITTEXT, kFolderBrowserCells - 1, 0);
  // The tree first: revealing a folder selects it, and the edit then shows
  // the path as given rather than the part of it that exists.
  FillFolderTree(GetDlgItem(dialog, kItemTree), request.initialPath);
  SetDlgItemTextW(dialog, kItemEdit, request.initialPath.c_str());
  EnableOk(dialog);
}

// The edit's text, cleaned as every path the setup builds, without trailing separators.
std::wstring ChosenFolder(HWND dialog) {
  std::wstring path = EditText(dialog);
  SanitizePath(path, kSanitizeName, kSanitizeSubstitute);
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  // The loop also strips a root, so "C:\" leaves here as "C:"; ShowFolderBrowser adds the
  // separator again when given that as its initial path.
  return path;
}

void OnSelectionChanged(HWND dialog, const NMTREEVIEWW& change) {
  const std::wstring path = FolderTreeItemPath(change.hdr.hwndFrom, change.itemNew.hItem);
  // Folders without a file system path give an empty string and leave the edit alone. An equal
  // text is not set again, which would move the caret.
  if (!path.empty() && path != EditText(dialog)) SetDlgItemTextW(dialog, kItemEdit, path.c_str());
}

INT_PTR OnNotify(HWND dialog, const NMHDR& header) {
  if (header.idFrom != kItemTree) return FALSE;
  if (header.code == TVN_SELCHANGEDW) {
    OnSelectionChanged(dialog, reinterpret_cast<const NMTREEVIEWW&>(header));
    return TRUE;
  }
  // Every handled notification answers 0: expansion goes ahead.
  if (!HandleFolderTreeNotify(header.hwndFrom, header)) return FALSE;
  // The return value of a dialog procedure only says that the message was handled; the answer to
  // the notification goes through DWLP_MSGRESULT.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
  return TRUE;
}

INT_PTR CALLBACK FolderBrowserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive before WM_INITDIALOG has stored the pointer, hence the test in
  // the IDOK branch.
  auto* request = reinterpret_cast<FolderRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitFolderBrowser(dialog, *reinterpret_cast<FolderRequest*>(lParam));
      return TRUE;
    case WM_NOTIFY:
      return OnNotify(dialog, *reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      if (LOWORD(wParam) == kItemEdit && HIWORD(wParam) == EN_CHANGE) {
        // Setting the text from the tree also raises EN_CHANGE, so this covers both typing and
        // selecting.
        EnableOk(dialog);
      } else if (LOWORD(wParam) == IDOK && request) {
        *request->result = ChosenFolder(dialog);
        EndDialog(dialog, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      } else {
        return FALSE;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Returns IDOK, IDCANCEL, or -1 when the dialog could not be made; result is written only with
// IDOK.
INT_PTR ShowFolderBrowser(HWND owner, const wchar_t* prompt, const wchar_t* initialPath, std::wstring& result) {
  FolderRequest request{prompt, initialPath ? initialPath : L"", &result};
  // A bare drive is its root.
  if (request.initialPath.size() == 2 && request.initialPath[1] == L':') request.initialPath += L'\\';
  return RunModalFromResource(kDialogFolderBrowser, FolderBrowserProc, kLayoutByLanguage, owner,
                              reinterpret_cast<LPARAM>(&request));
}

}  // namespace vel
