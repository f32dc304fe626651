#pragma once
// The user-interface actions that show windows: a200 (message box), a201
// (run a wizard page), a202 (close a page), a203 (change a page's or a
// control's window), a204 (About box) and a212 (folder, open and save
// dialogs). Their handler tables are bound at start-up through
// WindowActionBindings, beside the windowless ones of the engine.
#include <cstdint>
#include <span>

#include "engine/action_handlers.h"

namespace vel {

// Bits of a200's action flags: the answer counts as an engine failure
// always, or only when it is Cancel or Abort.
enum MessageActionFlags : uint32_t {
  kMessageAnswerFails = 0x10000,
  kMessageCancelFails = 0x20000,
};

// a200: Description in the UI language, expanded (not formatted), in a box
// of MessageStyle with Timeout (ms; 0: the run's timeout) and DefaultResult,
// captioned with the setup title. The answer through MapPageResult; an answer
// that counts as a failure (flags above) reports class 0x80000000 without a
// message and gives -4 when that ends the run.
int32_t ExecuteMessageAction(Record& action, SetupDatabase& db, const EventBlock* context);

// a201: RunPage of PageRef with the wait flag (WaitFlags bit 0); the
// result is MapPageResult of the closing id, -2 for a missing page record.
int32_t ExecuteRunPage(Record& action, SetupDatabase& db, const EventBlock* context);

// a202: the close request with ButtonId to the page's window (validated as
// a click would be); MapPageResult of the closing id, 0 when the page stays
// (or was not open), -2 for a missing page record.
int32_t ExecuteTerminatePage(Record& action, SetupDatabase& db, const EventBlock* context);

// Operations of a203.
enum WindowOperation : int32_t {
  kWindowShow = 0,         // ShowWindow(argument)
  kWindowEnable = 1,       // EnableWindow(argument)
  kWindowReadOnly = 2,     // EM_SETREADONLY(argument)
  kWindowClick = 3,        // BM_CLICK
  kWindowAddEntry = 4,     // 0x8081 with the text
  kWindowSelectEntry = 5,  // 0x8080 with the text
  kWindowSetText = 6,      // SetWindowTextW(text)
  kWindowTextCommand = 7,  // 0x8083 with the text
  kWindowFocus = 8,        // SetFocus, an edit's text selected
  kWindowMarquee = 9,      // style bit 0x8 and PBM_SETMARQUEE(argument)
};

// a203: TargetRef must be a page or a control record with a window (else
// -2); Text in the UI language, expanded (8192 cells); an unknown operation
// is refused with -2. Otherwise 0.
int32_t ExecuteWindowState(Record& action, SetupDatabase& db, const EventBlock* context);

// a204: the About box (not shown under a quiet level). 0.
int32_t ExecuteAboutAction(Record& action, SetupDatabase& db, const EventBlock* context);

// Dialog kinds of a212.
enum StandardDialogKind : int32_t {
  kDialogKindFolder = 0,
  kDialogKindOpenFile = 1,
  kDialogKindSaveFile = 2,
};
// The flags every file dialog of a212 gets besides FileDialogFlags:
// OFN_HIDEREADONLY, OFN_NOCHANGEDIR, OFN_EXPLORER, OFN_DONTADDTORECENT.
inline constexpr uint32_t kFileDialogFixedFlags = 0x208000C;

// a212: nothing (0) under a quiet level. The current value is the bound
// symbol's (SymbolName, with action flag 0x10 the symbol it names). Kind 0:
// the folder browser, prompted with FilterOrPrompt (Description when that
// is empty), the expanded Subfolder appended unless the chosen folder already
// ends in it; kinds 1 and 2: the open or save dialog titled with
// Description, FilterOrPrompt as its filter (0x1F separates). The choice is
// stored into the symbol and gives 0; a cancelled dialog or another kind -3.
int32_t ExecuteStandardDialog(Record& action, SetupDatabase& db, const EventBlock* context);

// For the tests: the folder that a212 kind 0 stores for a chosen folder and
// an expanded subfolder; the filter list of a filter text (each 0x1F a NUL,
// ended by two).
std::wstring FolderWithSubfolder(const std::wstring& chosen, const std::wstring& subfolder);
std::wstring FileDialogFilter(const std::wstring& text);

// The bindings of a200 to a204 and a212 for BindActionHandlerList.
std::span<const ActionBinding> WindowActionBindings();

}  // namespace vel
