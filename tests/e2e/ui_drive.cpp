// e2e_ui_drive.exe: drives the dialogs of a running setup as a person would,
// from another process in the same prefix and desktop. One step per call:
//   wait CAPTION ID [MS]     until a visible dialog titled CAPTION with item ID exists (exit 1: none)
//   gone CAPTION ID [MS]     until no such dialog exists (exit 1: still there)
//   text CAPTION ID ITEM     prints the item's text
//   shown CAPTION ID ITEM    prints 1 when the item is visible, else 0
//   set CAPTION ID ITEM TEXT sets the item's text (typing into an edit)
//   click CAPTION ID ITEM    presses a button (BM_CLICK)
//   lines CAPTION ID ITEM    prints a list box's lines, one a line
//   pick CAPTION ID ITEM N   selects line N of a list box, as a click on it does
//   exstyle CAPTION ID       prints the dialog's extended style in hexadecimal
//   caption CAPTION          prints the caption of a message box owned by that title's program (any #32770 whose
//                            text item 0xFFFF exists), waiting up to 20 s
//   shot PATH                writes a screenshot of the whole screen (BMP)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/support/ui_driver.h"

namespace {

using vel::test::WindowText;

struct Query {
  const wchar_t* caption;
  int item;
  HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM parameter) {
  auto* query = reinterpret_cast<Query*>(parameter);
  if (!IsWindowVisible(window) || vel::test::WindowClass(window) != vel::test::kDialogClass) return TRUE;
  if (query->caption[0] && WindowText(window) != query->caption) return TRUE;
  if (!GetDlgItem(window, query->item)) return TRUE;
  query->found = window;
  return FALSE;
}

HWND Find(const wchar_t* caption, int item) {
  Query query{caption, item};
  EnumWindows(Match, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND WaitFor(const wchar_t* caption, int item, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    if (HWND window = Find(caption, item)) return window;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(100);
  }
}

void PrintLine(const std::wstring& text) {
  // UTF-8 for the scripts.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  std::printf("%s\n", bytes.c_str());
}

int ListLines(HWND list) {
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring line(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    LRESULT n = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    line.resize(n > 0 ? static_cast<size_t>(n) : 0);
    PrintLine(line);
  }
  return 0;
}

int Pick(HWND dialog, int item, int line) {
  HWND list = GetDlgItem(dialog, item);
  if (SendMessageW(list, LB_SETCURSEL, line, 0) == LB_ERR) return 1;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(item, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return 0;
}

// The steps on a dialog that exists already (waiting up to 20 s for it).
int OnDialog(const std::wstring& step, int argc, wchar_t** argv) {
  HWND dialog = WaitFor(argv[2], _wtoi(argv[3]), 20000);
  if (!dialog) return 1;
  if (step == L"exstyle") return std::printf("%08lX\n", static_cast<unsigned long>(GetWindowLongPtrW(dialog, GWL_EXSTYLE))), 0;
  if (argc < 5) return 2;
  const int item = _wtoi(argv[4]);
  HWND control = GetDlgItem(dialog, item);
  if (!control) return 1;
  if (step == L"text") return PrintLine(WindowText(control)), 0;
  if (step == L"shown") return std::printf("%d\n", IsWindowVisible(control) ? 1 : 0), 0;
  if (step == L"click") return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
  if (step == L"lines") return ListLines(control);
  if (step == L"set" && argc > 5) return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5])) ? 0 : 1;
  if (step == L"pick" && argc > 5) return Pick(dialog, item, _wtoi(argv[5]));
  return 2;
}

int Caption(const wchar_t* title) {
  HWND box = WaitFor(title, 0xFFFF, 20000);
  if (!box) return 1;
  PrintLine(WindowText(box));
  PrintLine(vel::test::DialogItemText(box, 0xFFFF));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring step = argv[1];
  if (step == L"shot") return vel::test::SaveScreenshot(argv[2]) ? 0 : 1;
  if (step == L"caption") return Caption(argv[2]);
  if (argc < 4) return 2;
  const DWORD ms = argc > 4 ? static_cast<DWORD>(_wtoi(argv[4])) : 30000;
  if (step == L"wait") return WaitFor(argv[2], _wtoi(argv[3]), ms) ? 0 : 1;
  if (step == L"gone") {
    const ULONGLONG end = GetTickCount64() + ms;
    while (Find(argv[2], _wtoi(argv[3])))
      if (GetTickCount64() >= end) return 1;
      else Sleep(100);
    return 0;
  }
  return OnDialog(step, argc, argv);
}
