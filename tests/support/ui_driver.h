#pragma once
// Driving the windows of another process the way a user would: find them,
// read their texts, press their buttons, photograph the screen.
#include <windows.h>

#include <string>
#include <vector>

namespace vel::test {

inline constexpr const wchar_t* kDialogClass = L"#32770";
// The control that holds the text of a standard message box.
inline constexpr int kMessageBoxTextId = 0xFFFF;

// Top-level windows of the process, optionally only of one class and only the
// visible ones.
std::vector<HWND> ProcessWindows(DWORD processId, const wchar_t* className = nullptr, bool visibleOnly = true);

// Polls until a visible top-level window of the class belongs to the process;
// null after the timeout or when the process ended first (process may be null).
HWND WaitForProcessWindow(DWORD processId, HANDLE process, const wchar_t* className, DWORD milliseconds);

// The same for a message box (a dialog with the message text item), passing
// over the process's other dialogs (a progress window, for one).
HWND WaitForProcessMessageBox(DWORD processId, HANDLE process, DWORD milliseconds);

std::wstring WindowText(HWND window);
std::wstring WindowClass(HWND window);
std::wstring DialogItemText(HWND dialog, int id);
// Presses a dialog button (BM_CLICK); false when the dialog has no such item.
bool ClickDialogButton(HWND dialog, int id);

// Writes the whole screen, or the part of it in `area` (screen coordinates),
// as a 24-bit BMP file.
bool SaveScreenshot(const std::wstring& path, const RECT* area = nullptr);

}  // namespace vel::test
