/*
 * Finds a dialog in another process and waits until it is usable. ParseDialogSpec turns command
 * text into a DialogSpec, FindDialog tests the top-level windows against it, and WaitForDialog
 * repeats that search and then polls IsDrawn. State passes through the enumeration callbacks by
 * pointer, and a callback that returns FALSE ends its enumeration.
 */
#include "tests/e2e/ui_drive_find.h"

#include <cstdio>
#include <cwchar>

#include "tests/support/ui_driver.h"

namespace vel::e2e {
namespace {

bool Matches(HWND window, const DialogSpec& spec) {
  if (!IsWindowVisible(window) || vel::test::WindowClass(window) != vel::test::kDialogClass) return false;
  if (!spec.caption.empty() && vel::test::WindowText(window) != spec.caption) return false;
  for (int id : spec.present)
    if (!GetDlgItem(window, id)) return false;
  for (int id : spec.absent)
    if (GetDlgItem(window, id)) return false;
  return true;
}

struct Search {
  const DialogSpec* spec;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  if (!Matches(window, *search->spec)) return TRUE;
  search->found = window;
  // The first match ends the enumeration. EnumWindows then returns FALSE as well, so success is
  // read from search.found instead.
  return FALSE;
}

BOOL CALLBACK ChildPending(HWND child, LPARAM parameter) {
  if (!IsWindowVisible(child) || !GetUpdateRect(child, nullptr, FALSE)) return TRUE;
  *reinterpret_cast<bool*>(parameter) = true;
  return FALSE;
}

}  // namespace

DialogSpec ParseDialogSpec(const wchar_t* caption, const wchar_t* ids) {
  DialogSpec spec;
  spec.caption = caption;
  for (const wchar_t* p = ids; *p;) {
    const bool absent = *p == L'!';
    if (absent) ++p;
    wchar_t* end = nullptr;
    // Base 0 also accepts hex: "0x3E9" gives 1001. For "12324,!1001" the first pass stores 12324
    // as present and steps over the comma, the second sees '!' and stores 1001 as absent.
    const long id = std::wcstol(p, &end, 0);
    // Without this, text that is no number would leave p in place and loop forever. Ids read
    // before it are kept.
    if (end == p) break;
    (absent ? spec.absent : spec.present).push_back(static_cast<int>(id));
    p = *end == L',' ? end + 1 : end;
  }
  return spec;
}

HWND FindDialog(const DialogSpec& spec) {
  Search search{&spec};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool IsDrawn(HWND window) {
  if (!IsWindowVisible(window) || GetUpdateRect(window, nullptr, FALSE)) return false;
  bool pending = false;
  EnumChildWindows(window, ChildPending, reinterpret_cast<LPARAM>(&pending));
  return !pending;
}

HWND WaitForDialog(const DialogSpec& spec, DWORD milliseconds, DWORD settleMs) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  HWND window = nullptr;
  while (!(window = FindDialog(spec))) {
    // Checked after the search, so even a wait of 0 ms looks once.
    if (GetTickCount64() >= end) return nullptr;
    Sleep(10);
  }
  // A page that keeps changing (the progress page) may never be without an
  // update region: it counts as found once the time to settle is over.
  const ULONGLONG settled = GetTickCount64() + settleMs;
  while (IsWindow(window) && !IsDrawn(window) && GetTickCount64() < settled) Sleep(10);
  return window;
}

void PrintLine(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  // An explicit length was passed, so n counts no terminator. Empty text gives n = 0 and prints
  // just the line feed.
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  std::printf("%s\n", bytes.c_str());
}

}  // namespace vel::e2e
