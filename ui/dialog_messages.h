#pragma once
// The private window messages of the dialog engine, the event numbers of the
// page records' event sequences, the standard button ids and the built-in
// dialogs of the resource container.
#include <windows.h>

#include <cstdint>

#include "variables/symbol_notify.h"

namespace vel {

inline constexpr UINT kMsgEvent = 0x8000;          // to a page: lParam an EventBlock
inline constexpr UINT kMsgAttach = 0x8040;         // to a control: it has just been attached
inline constexpr UINT kMsgStyleEntry = 0x8041;     // to a control: lParam its ControlStyleEntry
inline constexpr UINT kMsgAllAttached = 0x8042;    // to every control: the page is initialised
inline constexpr UINT kMsgValidate = 0x8043;       // to every control: 0 refuses closing the page
inline constexpr UINT kMsgCloseRequest = 0x8082;   // to a page: close with the button id in wParam
inline constexpr UINT kMsgPageMoved = 0x80C2;  // to the owner: lParam the page rectangle
inline constexpr UINT kMsgForwardNotify = 0x604E;  // WM_NOTIFY forwarded to the notifying control
inline constexpr UINT kMsgForwardCommand = 0x6111; // WM_COMMAND forwarded; -1: not handled
// kMsgSymbolChanged (0x80C0) and kMsgRefresh (0x80C3) come with the symbols.

// The answer of MsgCloseRequest when a control refused validation.
inline constexpr LRESULT kCloseRefused = -3;

// Event numbers (low 16 bits of an event sequence's EventId).
enum ControlEvent : uint32_t {
  kEventInitDialog = 1,
  kEventShown = 2,
  kEventHidden = 3,
  kEventClicked = 4,
  kEventTextChanged = 5,
  kEventSelectionChanged = 6,
  kEventValueStored = 7,
};
inline constexpr uint32_t MakeEventCode(uint32_t controlId, uint32_t event) { return controlId << 16 | event; }

// Button ids with a meaning of their own besides IDOK .. IDCONTINUE.
inline constexpr int kButtonBack = 12323;
inline constexpr int kButtonNext = 12324;
inline constexpr int kButtonFinish = 12325;

// The system menu command of every page with a system menu.
inline constexpr UINT kAboutCommand = 0xD000;

// Built-in dialogs (resource type 5 of the container).
enum BuiltinDialog : uint16_t {
  kDialogAbout = 1,
  kDialogLanguage = 2,
  kDialogPassword = 3,
  kDialogFolderBrowser = 4,
  kDialogProgress = 5,
};

// Items of the built-in dialogs.
inline constexpr int kItemMain = 256;     // the list, the edit, the progress text, the library name
inline constexpr int kItemSecond = 257;   // the prompt, the folder tree, the progress bar
inline constexpr int kItemThird = 258;    // the retry text of the password dialog, the build description

}  // namespace vel
