#pragma once
// The setup's one message box. Every question and error is a string id (or a
// text) plus values: the text is loaded in the UI language, formatted and
// optionally expanded; under a quiet level other than 0 no box is shown and
// the default answer is the answer. Otherwise the box gets the setup title as
// caption, right-to-left reading and alignment when the run's language asks
// for it, button captions from the built-in strings, is centred on its owner
// and ends itself with the default answer when its timeout passes. Every call
// is traced as 0x7200C "%s|0x%08X|%d" (text, style, answer).
#include <windows.h>

#include <cstdarg>
#include <cstdint>

namespace vel {

// Bits of the style word above the MessageBoxW style (bits 0-27).
enum MessageBoxStyleBits : uint32_t {
  kMessageBoxWinStyleMask = 0x0FFFFFFF,
  kMessageBoxExpand = 0x10000000,   // expand symbol references after formatting
  kMessageBoxLiteral = 0x20000000,  // the text is not formatted printf-style
};

inline constexpr size_t kMessageTextCells = 4096;  // text buffer, terminator included
inline constexpr UINT_PTR kMessageBoxTimerId = 0xDEAD;
inline constexpr DWORD kDefaultMessageBoxTimeout = 300000;  // ms, for an empty or 0 VlsMBTimeOut
inline constexpr uint64_t kNoTimeoutSeconds = 4294967;      // this many seconds or more: no timeout
inline constexpr uint32_t kSymbolMessageBoxTimeout = 530;   // VlsMBTimeOut, in seconds

// owner: null means the default owner (the top modeless dialog, else the main
// window). timeout in ms; INFINITE waits for the user. idOrText: a string id
// below 0x10000 or a text pointer. Returns the button pressed (IDOK, IDCANCEL,
// ...) or defaultAnswer (quiet run, timeout, no text buffers, or a box that
// could not be shown).
int VlsShowMessageBoxV(HWND owner, uint32_t style, int defaultAnswer, DWORD timeout, uintptr_t idOrText,
                       va_list args);
int ShowMessageBox(HWND owner, uint32_t style, int defaultAnswer, DWORD timeout, uintptr_t idOrText, ...);

// The same with the run's timeout (MessageBoxTimeout); the form the engine's
// message box hook takes.
int ShowRunMessageBoxV(HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, va_list args);
int ShowRunMessageBox(HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, ...);

// Milliseconds from symbol 530 VlsMBTimeOut; INFINITE for none.
DWORD MessageBoxTimeout();
// seconds as VlsMBTimeOut holds them: 0 gives 300000 ms, 4294967 or more
// INFINITE, otherwise seconds x 1000.
DWORD TimeoutFromSeconds(uint64_t seconds);

// The MessageBoxW style of a style word: bits 0-27, plus MB_RTLREADING and
// MB_RIGHT for a right-to-left run.
UINT MessageBoxStyle(uint32_t style, bool rightToLeft);
// The built-in string that captions button controlId (1 to 11) of a box of
// this style: controlId + 63 ("OK", "Cancel", "&Abort", ...), and "OK" for
// the Cancel id of a box with only an OK button; 0 for any other control.
uint16_t ButtonCaptionId(int controlId, uint32_t style);

}  // namespace vel
