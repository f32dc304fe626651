/*
 * Finds, reads and operates windows that belong to another process. ProcessWindows is the base of
 * the search: it filters the top-level windows, and the two wait functions repeat it every 50 ms
 * until a match, the end of the process or the deadline. The handles they return go to the text
 * and button helpers, which talk to the window by messages. SaveScreenshot stands apart and copies
 * the screen itself into a BMP file.
 */
#include "tests/support/ui_driver.h"

#include <vector>

namespace vel::test {
namespace {

struct WindowQuery {
  DWORD processId;
  const wchar_t* className;
  bool visibleOnly;
  std::vector<HWND> found;
};

// Returns TRUE even for a window it skips, since FALSE would stop EnumWindows before the remaining
// windows were seen.
BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  auto* query = reinterpret_cast<WindowQuery*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != query->processId) return TRUE;
  if (query->visibleOnly && !IsWindowVisible(window)) return TRUE;
  if (query->className && WindowClass(window) != query->className) return TRUE;
  query->found.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> ProcessWindows(DWORD processId, const wchar_t* className, bool visibleOnly) {
  WindowQuery query{processId, className, visibleOnly, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND WaitForProcessWindow(DWORD processId, HANDLE process, const wchar_t* className, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    // The search comes before both exit checks, so even a wait of 0 ms looks once.
    std::vector<HWND> windows = ProcessWindows(processId, className);
    if (!windows.empty()) return windows.front();
    if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return nullptr;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(50);
  }
}

HWND WaitForProcessMessageBox(DWORD processId, HANDLE process, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    // Dialogs share one class, so the text item is what tells a message box from the others.
    for (HWND window : ProcessWindows(processId, kDialogClass))
      if (GetDlgItem(window, kMessageBoxTextId)) return window;
    if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return nullptr;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(50);
  }
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowTextW: the latter does not ask windows of
  // other processes.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  // The size passed with WM_GETTEXT includes the terminator, while the count it returns does not;
  // hence one extra cell here and the resize afterwards.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  text.resize(copied);
  return text;
}

std::wstring WindowClass(HWND window) {
  wchar_t name[256] = {};
  int n = GetClassNameW(window, name, 256);
  return std::wstring(name, n > 0 ? n : 0);
}

std::wstring DialogItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? WindowText(item) : std::wstring();
}

bool ClickDialogButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return false;
  // Posted: the box closes while handling it, and a sent message would wait on that.
  return PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

bool SaveScreenshot(const std::wstring& path, const RECT* area) {
  RECT whole{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT part = whole;
  // The area is clipped to the screen: on a 1920 pixel wide screen, 1900 to 2000 becomes 20
  // pixels. An area wholly outside gives false and no file.
  if (area && !IntersectRect(&part, area, &whole)) return false;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  const int width = part.right - part.left;
  const int height = part.bottom - part.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  bool ok = bitmap && memory;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, part.left, part.top, SRCCOPY) != FALSE;
    // A bitmap that is still selected into a device context cannot be deleted, so the old one goes
    // back first.
    SelectObject(memory, old);
    // GDI may batch its drawing; the flush completes the copy before the pixels are read directly
    // through bits.
    GdiFlush();
  }
  if (ok) {
    // Each BMP row is padded to a multiple of 4 bytes: 5 pixels need 15 bytes and take 16.
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // A 24-bit image has no colour table, so the pixels follow the two headers directly.
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + imageSize;
    info.bmiHeader.biSizeImage = imageSize;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = out != INVALID_HANDLE_VALUE;
    if (ok) {
      DWORD written = 0;
      ok = WriteFile(out, &file, sizeof(file), &written, nullptr) &&
           WriteFile(out, &info.bmiHeader, sizeof(info.bmiHeader), &written, nullptr) &&
           WriteFile(out, bits, imageSize, &written, nullptr);
      CloseHandle(out);
    }
  }
  if (memory) DeleteDC(memory);
  if (bitmap) DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace vel::test
