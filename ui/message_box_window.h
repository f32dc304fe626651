#pragma once
// The box window's own behaviour while MessageBoxW runs: a one-shot thread
// hook subclasses the box when it is created, so that it centres itself on
// its owner, captions its buttons in the run's language and ends itself with
// the default answer after the timeout.
#include <windows.h>

namespace vel {

// Captions the buttons with ids 1 to 11 of a box or built-in dialog with the
// built-in strings of the run's language (ButtonCaptionId of the style).
void CaptionButtons(HWND box, UINT style);

struct MessageBoxWatch {
  int defaultAnswer = 0;
  DWORD timeout = INFINITE;
  UINT style = 0;  // the MessageBoxW style
  WNDPROC original = nullptr;
  HWND window = nullptr;
};

// Armed for the lifetime of the object: the next dialog window created on
// this thread is subclassed with watch, which must outlive the object.
class MessageBoxHook {
 public:
  explicit MessageBoxHook(MessageBoxWatch& watch);
  ~MessageBoxHook();
  MessageBoxHook(const MessageBoxHook&) = delete;
  MessageBoxHook& operator=(const MessageBoxHook&) = delete;

 private:
  HHOOK hook_ = nullptr;
  MessageBoxWatch* previous_ = nullptr;
};

}  // namespace vel
