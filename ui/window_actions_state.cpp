// a203: shows, enables, clicks, fills or focuses a page's or a control's
// window from an action sequence.
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "containers/localized_text.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "ui/control_binding.h"
#include "ui/window_actions.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr size_t kTextCells = 8192;
constexpr UINT kMsgSelectEntry = 0x8080;
constexpr UINT kMsgAddEntry = 0x8081;
constexpr UINT kMsgTextCommand = 0x8083;
constexpr LONG_PTR kMarqueeStyle = 0x8;  // PBS_MARQUEE

// Gives null for id 0, for a missing record, for one that is neither a page nor a control, and for
// a window handle that no longer exists. The caller turns all of these into one error.
HWND TargetWindow(const SetupDatabase& db, uint64_t id) {
  Record* target = id ? FindRecord(db, id) : nullptr;
  if (!target || !(IsRecordOf(target, rec::dlg::kTag) || IsRecordOf(target, rec::c000::kTag))) return nullptr;
  HWND window = RecordWindow(*target);
  return window && IsWindow(window) ? window : nullptr;
}

void FocusWindow(HWND window) {
  SetFocus(window);
  // Only windows that report DLGC_HASSETSEL, as edit controls do, get the selection message; 0 and
  // -1 select the whole text.
  if (SendMessageW(window, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(window, EM_SETSEL, 0, -1);
}

void SetMarquee(HWND window, int32_t on) {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  // The style bit is changed before the message because a progress bar needs PBS_MARQUEE set for
  // marquee mode to work. The other style bits are preserved.
  SetWindowLongPtrW(window, GWL_STYLE, on ? style | kMarqueeStyle : style & ~kMarqueeStyle);
  SendMessageW(window, PBM_SETMARQUEE, on ? TRUE : FALSE, 0);
}

// False means only that the operation is unknown; the results of the window calls are not looked
// at. ShowWindow gets the argument unchanged as its show command, while the other operations that
// use it reduce it to on or off. Text goes as a pointer into the caller's buffer, which works
// because SendMessageW waits for the receiver.
bool Apply(HWND window, int32_t operation, int32_t argument, const wchar_t* text) {
  const LPARAM textParam = reinterpret_cast<LPARAM>(text);
  switch (operation) {
    case kWindowShow: ShowWindow(window, argument); return true;
    case kWindowEnable: EnableWindow(window, argument ? TRUE : FALSE); return true;
    case kWindowReadOnly: SendMessageW(window, EM_SETREADONLY, argument ? TRUE : FALSE, 0); return true;
    case kWindowClick: SendMessageW(window, BM_CLICK, 0, 0); return true;
    case kWindowAddEntry: SendMessageW(window, kMsgAddEntry, 0, textParam); return true;
    case kWindowSelectEntry: SendMessageW(window, kMsgSelectEntry, 0, textParam); return true;
    case kWindowSetText: SetWindowTextW(window, text); return true;
    case kWindowTextCommand: SendMessageW(window, kMsgTextCommand, 0, textParam); return true;
    case kWindowFocus: FocusWindow(window); return true;
    case kWindowMarquee: SetMarquee(window, argument); return true;
    default: return false;
  }
}

}  // namespace

int32_t ExecuteWindowState(Record& action, SetupDatabase& db, const EventBlock*) {
  HWND window = TargetWindow(db, Get(action, rec::a203::TargetRef));
  if (!window) return kActionError;
  // Zero-filled, with the last cell (index 8191) passed as the end of the expansion. The text is
  // prepared before the operation is examined, so it is expanded even for operations that ignore
  // it.
  std::vector<wchar_t> text(kTextCells);
  ExpandText(db, LocalizedTextFor(Get(action, rec::a203::Text), RunLanguage()).c_str(), text.data(),
             text.data() + kTextCells - 1);
  if (!Apply(window, Get(action, rec::a203::Operation), Get(action, rec::a203::Argument), text.data()))
    return kActionError;
  return kActionDone;
}

}  // namespace vel
