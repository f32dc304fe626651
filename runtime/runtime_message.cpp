/*
 * Shows messages to the user and writes debug text, expanding wvsprintfW formats on the way. Fatal
 * reports go to standard error in a console program and otherwise through the message box
 * functions, which adapt to a process without a visible window station.
 */
#include "runtime/runtime_message.h"

#include "runtime/code_page.h"
#include "runtime/runtime_context.h"

namespace vel {
namespace {

constexpr int kFormatCells = 1024;  // the limit of wvsprintfW
constexpr size_t kFatalBytes = 512;
constexpr const wchar_t* kDefaultCaption = L"Kelvar runtime support";

}  // namespace

int RuntimeMessageBoxV(HWND owner, UINT style, const wchar_t* text, va_list args) {
  if (!text) return -1;
  RuntimeContext* context = Runtime();
  if (context && !context->interactiveStation) style |= MB_SERVICE_NOTIFICATION;
  if (style & MB_SERVICE_NOTIFICATION) {
    // Windows requires a null owner together with the service notification flag.
    owner = nullptr;
  } else {
    if (!owner) owner = GetActiveWindow();
    // An owner may have a popup open, and the box then belongs in front of that popup.
    if (owner) owner = GetLastActivePopup(owner);
  }
  // Declared outside the branch because text may point into it until MessageBoxW returns.
  wchar_t expanded[kFormatCells];
  if (!(style & kMessageTextFinal)) {
    wvsprintfW(expanded, text, args);
    text = expanded;
  }
  const std::wstring& baseName = ExecutableBaseName();
  // The runtime's own bit means nothing to Windows and is not passed on.
  return MessageBoxW(owner, text, baseName.empty() ? kDefaultCaption : baseName.c_str(), style & ~kMessageTextFinal);
}

int RuntimeMessageBox(HWND owner, UINT style, const wchar_t* text, ...) {
  va_list args;
  va_start(args, text);
  int result = RuntimeMessageBoxV(owner, style, text, args);
  va_end(args);
  return result;
}

void ReportFatal(const wchar_t* text) {
  // An image kind still Unknown, as before RuntimeInit, takes the message box path.
  if (CurrentImageKind() == ImageKind::Console) {
    char bytes[kFatalBytes + 1];
    char* end = TextToCodePageBuffer(bytes, bytes + kFatalBytes, ConsoleCodePage(), text);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<DWORD>(end - bytes), &written, nullptr);
    return;
  }
  // The text is marked final because no arguments come with it: a percent sign in it must be
  // shown, not expanded.
  RuntimeMessageBox(nullptr, MB_ICONHAND | kMessageTextFinal, text);
}

void DebugPrintV(const wchar_t* format, va_list args) {
  if (!format) return;
  wchar_t text[kFormatCells];
  wvsprintfW(text, format, args);
  OutputDebugStringW(text);
}

void DebugPrint(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  DebugPrintV(format, args);
  va_end(args);
}

}  // namespace vel
