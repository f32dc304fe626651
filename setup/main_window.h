#pragma once
// The hidden main window: the whole run happens inside its message loop. A
// start message posted before the loop begins runs the run driver; the
// window keeps itself at the centre of the wizard, answers the system's
// session-end questions and spreads the coalesced refresh of the open pages.
#include <windows.h>

#include "ui/dialog_messages.h"
#include "ui/window_classes.h"
#include "variables/symbol_notify.h"

namespace vel {

inline constexpr const wchar_t* kMainWindowClass = L"VLSWNDW";

// Private messages of the main window. Every change of a variable (re)starts
// the refresh timer kRefreshTimerId on it, so that a burst of changes leads to
// one kMsgRefresh to each of BroadcastWindows (symbol_notify.h).
inline constexpr UINT kMsgStartRun = 0x80C1;   // runs the sequences and finishes the run
// kMsgPageMoved (0x80C2, lParam the moved page's rectangle) comes from the
// dialog engine.

// The class of the main window: "VLSWNDW" (global class, 4 bytes of window
// data, icon 1 of the executable, arrow cursor, window-colour background).
WNDCLASSEXW MainWindowClass();
// Registers the setup's window classes (window_classes.h) with the main
// window's; false when any step fails. UnregisterWindowClasses undoes it.
bool RegisterWindowClasses();

// Creates the main window (popup, no size, titled with the product name),
// shows it unless the quiet level is 2 or more, posts the start message and
// runs the message loop; then destroys the window. False when the start
// message could not be posted (exit code -1 is set) or the window could not
// be created (exit code -1 too: the run could never start).
bool RunMainWindow();

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vel
