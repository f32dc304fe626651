// e2e_ui_drive.exe: drives the dialogs of a running setup as a person would,
// from another process in the same prefix and desktop. One step per call. A
// dialog is named by CAPTION (empty: any) and IDS, the items it must have
// ("12323,12324") or must not have ("!1001"); steps on a dialog wait up to
// 20 s for it (see ui_drive_find.h). Exit 1: no such dialog or item, or the
// step failed; 2: bad arguments.
//   wait CAPTION IDS [MS]        until such a dialog is shown and drawn (default 30 s)
//   gone CAPTION IDS [MS]        until no such dialog exists
//   text CAPTION IDS ITEM        prints the item's text
//   shown / enabled / checked CAPTION IDS ITEM
//                                prints 1 or 0 (checked: the button's check state 0, 1 or 2)
//   until CAPTION IDS ITEM STATE [MS]
//                                until the item is enabled, disabled, checked, unchecked, shown or hidden
//   set CAPTION IDS ITEM TEXT    sets the item's text (typing into an edit)
//   click CAPTION IDS ITEM       presses a button (BM_CLICK)
//   click-when CAPTION IDS ITEM PATH [MS]
//                                presses the button as soon as the file PATH exists (default: within 60 s)
//   tick / untick CAPTION IDS ITEM
//                                clicks a check box or radio button unless it is already (un)checked
//   lines CAPTION IDS ITEM       prints a list box's lines, one a line
//   pick CAPTION IDS ITEM N      selects line N of a list box, as a click on it does
//   tree CAPTION IDS ITEM        prints a tree's items: indent, text, tab, image, tab, "cut" or "-"
//   select CAPTION IDS ITEM TEXT selects the tree item with that text
//   toggle CAPTION IDS ITEM TEXT selects it and presses space (the option tree toggles it)
//   exstyle CAPTION IDS          prints the dialog's extended style in hexadecimal
//   caption CAPTION              prints the caption and text of a message box owned by that title's
//                                program (any #32770 whose text item 0xFFFF exists), waiting up to 20 s
//   shot PATH [CAPTION IDS]      writes a screenshot (BMP) of the screen or of the dialog's window
//   launch CAPTION IDS COMMAND   starts COMMAND (a whole command line), prints the milliseconds until
//                                such a dialog is drawn; the program goes on running
//   next CAPTION IDS ITEM CAPTION2 IDS2
//                                presses the button, prints the milliseconds until the second dialog is drawn
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/e2e/ui_drive_find.h"
#include "tests/e2e/ui_drive_tree.h"
#include "tests/support/ui_driver.h"

namespace {

using vel::e2e::DialogSpec;
using vel::e2e::ParseDialogSpec;
using vel::e2e::PrintLine;
using vel::e2e::WaitForDialog;
using vel::test::WindowText;

constexpr DWORD kStepWaitMs = 20000;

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

int PrintTree(HWND tree) {
  for (const vel::e2e::TreeItem& item : vel::e2e::ReadTree(tree))
    PrintLine(std::wstring(static_cast<size_t>(item.depth) * 2, L' ') + item.text + L"\t" +
              std::to_wstring(item.image) + L"\t" + (item.cut ? L"cut" : L"-"));
  return 0;
}

int OnTreeItem(const std::wstring& step, HWND tree, const wchar_t* text) {
  HTREEITEM item = vel::e2e::FindTreeItem(tree, text);
  if (!item) return 1;
  const bool done = step == L"select" ? vel::e2e::SelectTreeItem(tree, item) : vel::e2e::ToggleTreeItem(tree, item);
  return done ? 0 : 1;
}

LRESULT CheckState(HWND control) { return SendMessageW(control, BM_GETCHECK, 0, 0); }

bool HasState(HWND control, const std::wstring& state) {
  if (state == L"enabled") return IsWindowEnabled(control);
  if (state == L"disabled") return !IsWindowEnabled(control);
  if (state == L"checked") return CheckState(control) == BST_CHECKED;
  if (state == L"unchecked") return CheckState(control) == BST_UNCHECKED;
  if (state == L"shown") return IsWindowVisible(control);
  if (state == L"hidden") return !IsWindowVisible(control);
  return false;
}

int Until(HWND control, const std::wstring& state, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!HasState(control, state)) {
    if (!IsWindow(control) || GetTickCount64() >= end) return 1;
    Sleep(20);
  }
  return 0;
}

int Tick(HWND control, bool wanted) {
  if ((CheckState(control) == BST_CHECKED) == wanted) return 0;
  return PostMessageW(control, BM_CLICK, 0, 0) ? Until(control, wanted ? L"checked" : L"unchecked", 10000) : 1;
}

// Presses the button as soon as the file exists (the setup has begun to copy
// its files): the script that watches for it would react seconds later.
int ClickWhenFile(HWND button, const wchar_t* path, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    if (!IsWindow(button) || GetTickCount64() >= end) return 1;
    Sleep(5);
  }
  return PostMessageW(button, BM_CLICK, 0, 0) ? 0 : 1;
}

// The steps on one control of a dialog that exists already.
int OnControl(const std::wstring& step, HWND dialog, int item, int argc, wchar_t** argv) {
  HWND control = GetDlgItem(dialog, item);
  if (!control) return 1;
  if (step == L"text") return PrintLine(WindowText(control)), 0;
  if (step == L"shown") return std::printf("%d\n", IsWindowVisible(control) ? 1 : 0), 0;
  if (step == L"enabled") return std::printf("%d\n", IsWindowEnabled(control) ? 1 : 0), 0;
  if (step == L"checked") return std::printf("%d\n", static_cast<int>(CheckState(control))), 0;
  if (step == L"click") return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
  if (step == L"tick" || step == L"untick") return Tick(control, step == L"tick");
  if (step == L"lines") return ListLines(control);
  if (step == L"tree") return PrintTree(control);
  if (argc < 6) return 2;
  if (step == L"until") return Until(control, argv[5], argc > 6 ? static_cast<DWORD>(_wtoi(argv[6])) : 30000);
  if (step == L"set") return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5])) ? 0 : 1;
  if (step == L"pick") return Pick(dialog, item, _wtoi(argv[5]));
  if (step == L"select" || step == L"toggle") return OnTreeItem(step, control, argv[5]);
  if (step == L"click-when") return ClickWhenFile(control, argv[5], argc > 6 ? static_cast<DWORD>(_wtoi(argv[6])) : 60000);
  return 2;
}

int Shot(int argc, wchar_t** argv) {
  if (argc < 5) return vel::test::SaveScreenshot(argv[2]) ? 0 : 1;
  HWND dialog = WaitForDialog(ParseDialogSpec(argv[3], argv[4]), kStepWaitMs);
  RECT area{};
  if (!dialog || !GetWindowRect(dialog, &area)) return 1;
  return vel::test::SaveScreenshot(argv[2], &area) ? 0 : 1;
}

// Milliseconds from `start` until a dialog of the spec is drawn (strictly:
// no settling allowance), or -1 after two minutes.
long long MillisecondsUntilDrawn(const DialogSpec& spec, ULONGLONG start) {
  const ULONGLONG end = start + 120000;
  for (;;) {
    HWND window = vel::e2e::FindDialog(spec);
    if (window && vel::e2e::IsDrawn(window)) return static_cast<long long>(GetTickCount64() - start);
    if (GetTickCount64() >= end) return -1;
    Sleep(5);
  }
}

int Launch(const wchar_t* caption, const wchar_t* ids, const wchar_t* command) {
  std::wstring line = command;
  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION info{};
  const ULONGLONG start = GetTickCount64();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 1;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  const long long ms = MillisecondsUntilDrawn(ParseDialogSpec(caption, ids), start);
  std::printf("%lld\n", ms);
  return ms < 0 ? 1 : 0;
}

int Next(wchar_t** argv) {
  HWND dialog = WaitForDialog(ParseDialogSpec(argv[2], argv[3]), kStepWaitMs);
  HWND button = dialog ? GetDlgItem(dialog, _wtoi(argv[4])) : nullptr;
  if (!button) return 1;
  const ULONGLONG start = GetTickCount64();
  if (!PostMessageW(button, BM_CLICK, 0, 0)) return 1;
  // The next page must be another window than the one pressed.
  DialogSpec next = ParseDialogSpec(argv[5], argv[6]);
  const ULONGLONG end = start + 120000;
  for (;;) {
    HWND window = vel::e2e::FindDialog(next);
    if (window && window != dialog && vel::e2e::IsDrawn(window)) break;
    if (GetTickCount64() >= end) return 1;
    Sleep(5);
  }
  std::printf("%llu\n", GetTickCount64() - start);
  return 0;
}

int Caption(const wchar_t* title) {
  HWND box = WaitForDialog(ParseDialogSpec(title, L"0xFFFF"), kStepWaitMs);
  if (!box) return 1;
  PrintLine(WindowText(box));
  PrintLine(vel::test::DialogItemText(box, vel::test::kMessageBoxTextId));
  return 0;
}

int Gone(const DialogSpec& spec, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (vel::e2e::FindDialog(spec)) {
    if (GetTickCount64() >= end) return 1;
    Sleep(50);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring step = argv[1];
  if (step == L"shot") return Shot(argc, argv);
  if (step == L"caption") return Caption(argv[2]);
  if (argc < 4) return 2;
  const DialogSpec spec = ParseDialogSpec(argv[2], argv[3]);
  const DWORD ms = argc > 4 ? static_cast<DWORD>(_wtoi(argv[4])) : 30000;
  if (step == L"wait") return WaitForDialog(spec, ms) ? 0 : 1;
  if (step == L"gone") return Gone(spec, ms);
  if (step == L"launch" && argc > 4) return Launch(argv[2], argv[3], argv[4]);
  if (step == L"next" && argc > 6) return Next(argv);
  // The other steps act at once: a page that keeps changing is driven too.
  HWND dialog = WaitForDialog(spec, kStepWaitMs, 0);
  if (!dialog) return 1;
  if (step == L"exstyle") return std::printf("%08lX\n", static_cast<unsigned long>(GetWindowLongPtrW(dialog, GWL_EXSTYLE))), 0;
  if (argc < 5) return 2;
  return OnControl(step, dialog, _wtoi(argv[4]), argc, argv);
}
