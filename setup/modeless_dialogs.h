#pragma once
// The modeless dialog stack: the wizard pages and other modeless dialogs that
// are open, the newest last. The top one gets dialog-message routing in the
// message pump and is the default owner of new dialogs and message boxes.
#include <windows.h>

#include <cstddef>

namespace vel {

struct EventBlock;

inline constexpr size_t kModelessStackLimit = 16;

// An existing entry moves to the top; a full stack ignores new windows, and
// so does a null window.
void PushModeless(HWND window);
// Takes the window off the stack (wherever it is); returns the new top.
HWND RemoveModeless(HWND window);
// The newest dialog, or null.
HWND TopModeless();
// The number of windows on the stack.
size_t ModelessCount();

// The owner for something shown on behalf of a progress context: the
// context's window, else the top modeless dialog, else the main window.
HWND OwnerWindow(const EventBlock* context);

}  // namespace vel
