// Hyperlinks ("c015"): a static whose text is the display text, a line feed
// and the target. Clicking it opens the target with the shell; a text
// without a target is a button instead (the page gets a WM_COMMAND, which
// fires the click event).
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"

namespace vel {
namespace {

constexpr size_t kLinkTextCells = 4097;

void Activate(const ControlContext& control) {
  HWND window = control.window;
  HWND page = ControlPage(control);
  const std::wstring text = ReadWindowText(window, kLinkTextCells);
  const size_t feed = text.find(L'\n');
  const std::wstring target = feed == std::wstring::npos ? std::wstring() : text.substr(feed + 1);
  if (target.empty()) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED), reinterpret_cast<LPARAM>(window));
    return;
  }
  ShellExecuteW(page, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

HCURSOR HandCursor() {
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  return hand ? hand : LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace

bool HyperlinkMessage(ControlContext& control, UINT message, WPARAM, LPARAM, LRESULT* result) {
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(HandCursor());
      *result = TRUE;
      return true;
    case WM_NCHITTEST:
      // A static is transparent to the mouse unless it says otherwise.
      *result = HTCLIENT;
      return true;
    case WM_LBUTTONUP:
    case BM_CLICK:
      Activate(control);
      *result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace vel
