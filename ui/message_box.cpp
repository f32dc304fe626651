/*
 * Builds a message text, shows it in a MessageBoxW box and traces the answer. The variants differ
 * in how they take their values and where the timeout comes from, and end in VlsShowMessageBoxV.
 * That one loads, formats and expands the text in two buffers, then arms a hook that passes the
 * watch with timeout, style and default answer to the box window.
 */
#include "ui/message_box.h"

#include <memory>
#include <utility>

#include "containers/resource_strings.h"
#include "runtime/format.h"
#include "runtime/memory.h"
#include "runtime/trace_log.h"
#include "ui/message_box_window.h"
#include "ui/ui_host.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr UINT kRightToLeftStyle = MB_RTLREADING | MB_RIGHT;  // 0x180000
constexpr uint16_t kFirstButtonCaption = 63;                  // + control id

struct TextBuffersDeleter {
  void operator()(wchar_t* block) const { MemFree(block); }
};
using TextBuffers = std::unique_ptr<wchar_t, TextBuffersDeleter>;

// Loads, formats and expands the text, moving between the two buffers; returns
// the one that holds the result.
wchar_t* BuildText(uint32_t style, uintptr_t idOrText, va_list args, wchar_t* a, wchar_t* b) {
  LoadText(idOrText, a, a + kMessageTextCells - 1);
  wchar_t* text = a;
  wchar_t* spare = b;
  // Each step reads text, writes spare and swaps them: formatting alone leaves the result in b,
  // formatting and expansion leave it in a. A literal text skips this step, so its percent signs
  // stay and args go unread.
  if (!(style & kMessageBoxLiteral)) {
    FormatBoundedV(spare, spare + kMessageTextCells - 1, text, args);
    std::swap(text, spare);
  }
  if (style & kMessageBoxExpand) {
    bool abort = false;
    ExpandText(UiDatabase(), text, nullptr, spare, spare + kMessageTextCells - 1, nullptr, nullptr,
               AmbientExpandDepth(), &abort);
    std::swap(text, spare);
  }
  return text;
}

}  // namespace

DWORD TimeoutFromSeconds(uint64_t seconds) {
  if (seconds == 0) return kDefaultMessageBoxTimeout;
  // The cap keeps the product inside a DWORD: the largest value multiplied, 4294966, gives
  // 4294966000, below the maximum 4294967295.
  if (seconds >= kNoTimeoutSeconds) return INFINITE;
  return static_cast<DWORD>(seconds * 1000);
}

DWORD MessageBoxTimeout() {
  SetupDatabase* db = UiDatabase();
  return TimeoutFromSeconds(db ? SymbolAsInteger64(*db, kSymbolMessageBoxTimeout) : 0);
}

UINT MessageBoxStyle(uint32_t style, bool rightToLeft) {
  UINT boxStyle = style & kMessageBoxWinStyleMask;
  if (rightToLeft) boxStyle |= kRightToLeftStyle;
  return boxStyle;
}

// For an OK box, id 2 gives 63 + 1 = 64; in a box with more buttons it gives 63 + 2 = 65.
uint16_t ButtonCaptionId(int controlId, uint32_t style) {
  if (controlId < IDOK || controlId > IDCONTINUE) return 0;
  // The lone button of an OK box may carry the Cancel id (so that Escape closes it).
  if (controlId == IDCANCEL && (style & MB_TYPEMASK) == MB_OK) return kFirstButtonCaption + IDOK;
  return static_cast<uint16_t>(kFirstButtonCaption + controlId);
}

int VlsShowMessageBoxV(HWND owner, uint32_t style, int defaultAnswer, DWORD timeout, uintptr_t idOrText,
                       va_list args) {
  // One block holds both buffers, 4096 cells each; text points into it, so it must live until the
  // trace below.
  TextBuffers buffers(static_cast<wchar_t*>(MemAlloc(2 * kMessageTextCells * sizeof(wchar_t), 0)));
  if (!buffers) {
    TraceFormat(kTraceMessageBoxNoMemory, L"VlsShowMessageBoxV");
    return defaultAnswer;
  }
  // Built in a quiet run too, since the trace records it.
  const wchar_t* text = BuildText(style, idOrText, args, buffers.get(), buffers.get() + kMessageTextCells);

  int answer = defaultAnswer;
  if (UiQuietLevel() == 0) {
    MessageBoxWatch watch;
    watch.defaultAnswer = defaultAnswer;
    watch.timeout = timeout;
    watch.style = MessageBoxStyle(style, UiRightToLeft());
    int shown = 0;
    {
      // The inner scope removes the hook as soon as the box has closed, while watch is still
      // alive.
      MessageBoxHook hook(watch);
      shown = MessageBoxW(owner ? owner : UiDefaultOwner(), text, SetupCaption(), watch.style);
    }
    // A box that could not be shown (0, or -1 without a display) answers by default.
    if (shown > 0) answer = shown;
  }
  TraceFormat(kTraceMessageBox, text, style, answer);
  return answer;
}

int ShowMessageBox(HWND owner, uint32_t style, int defaultAnswer, DWORD timeout, uintptr_t idOrText, ...) {
  va_list args;
  va_start(args, idOrText);
  int answer = VlsShowMessageBoxV(owner, style, defaultAnswer, timeout, idOrText, args);
  va_end(args);
  return answer;
}

int ShowRunMessageBoxV(HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, va_list args) {
  return VlsShowMessageBoxV(owner, style, defaultAnswer, MessageBoxTimeout(), idOrText, args);
}

int ShowRunMessageBox(HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, ...) {
  va_list args;
  va_start(args, idOrText);
  int answer = ShowRunMessageBoxV(owner, style, defaultAnswer, idOrText, args);
  va_end(args);
  return answer;
}

}  // namespace vel
