#pragma once
// Finding the dialogs of a running setup from another process: a dialog is
// named by its caption (empty: any) and a list of item ids it must have
// ("12323,12324") or must not have ("!1001"), so that pages which share their
// buttons are told apart by the controls only they hold.
#include <windows.h>

#include <string>
#include <vector>

namespace vel::e2e {

struct DialogSpec {
  std::wstring caption;
  std::vector<int> present;
  std::vector<int> absent;
};

// "12324,!1001" -> present 12324, absent 1001.
DialogSpec ParseDialogSpec(const wchar_t* caption, const wchar_t* ids);

// The first visible dialog that matches, or null.
HWND FindDialog(const DialogSpec& spec);

// True when the window and all its visible children have been painted (no
// update region left): what a person sees is complete.
bool IsDrawn(HWND window);

// Polls (every 10 ms) until a matching dialog exists and, for up to settleMs
// more, until it is drawn; null after the time.
HWND WaitForDialog(const DialogSpec& spec, DWORD milliseconds, DWORD settleMs = 3000);

// Prints UTF-8 text and a line feed for the scripts.
void PrintLine(const std::wstring& text);

}  // namespace vel::e2e
