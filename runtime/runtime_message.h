#pragma once
// The runtime's own messages: its message box, fatal error reports and
// debugger output.
#include <windows.h>

#include <cstdarg>

namespace vel {

// Style bit of the runtime: text is final and is not expanded as a format.
inline constexpr UINT kMessageTextFinal = 0x10000000;

// Shows text (a wvsprintfW format of at most 1024 characters unless the style
// holds kMessageTextFinal) with the executable's base name as caption. The box
// belongs to the last active popup of owner, or of the active window when owner
// is null. Returns the MessageBoxW result, or -1 when text is null.
int RuntimeMessageBox(HWND owner, UINT style, const wchar_t* text, ...);
int RuntimeMessageBoxV(HWND owner, UINT style, const wchar_t* text, va_list args);

// A console image writes text to standard error in the console code page (at
// most 512 bytes); any other shows it in a message box with the stop icon.
void ReportFatal(const wchar_t* text);

// Formats with wvsprintfW (at most 1024 characters) for OutputDebugStringW.
void DebugPrint(const wchar_t* format, ...);
void DebugPrintV(const wchar_t* format, va_list args);

}  // namespace vel
