// The page procedure: what every wizard page does with its window, its
// controls and its events.
#include <algorithm>
#include <vector>

#include "containers/builtin_strings.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_handlers.h"
#include "engine/sequence_frames.h"
#include "engine/sequence_runner.h"
#include "ui/builtin_dialogs.h"
#include "ui/control_binding.h"
#include "ui/control_events.h"
#include "ui/control_styles.h"
#include "ui/dialog_messages.h"
#include "ui/page_engine.h"
#include "ui/ui_host.h"
#include "ui/ui_resources.h"
#include "ui/window_position.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// Child pages are left where they are. The counter is raised around the move because the move
// sends WM_WINDOWPOSCHANGED at once, and OnPositionChanged then stays silent instead of telling
// the owner about it.
void PositionPage(PageContext& page) {
  if (GetWindowLongPtrW(page.window, GWL_STYLE) & WS_CHILD) return;
  ++page.positioning;
  const int32_t position = Get(*page.page, rec::dlg::Position);
  if (position == -1) {
    PositionWindow(page.window, kPositionCentre, 0);
  } else {
    PositionWindow(page.window, static_cast<uint32_t>(position), kPositionDesktop);
  }
  --page.positioning;
}

void AddSystemMenuAndIcons(PageContext& page) {
  if (!(GetWindowLongPtrW(page.window, GWL_STYLE) & WS_SYSMENU)) return;
  if (HMENU menu = GetSystemMenu(page.window, FALSE)) {
    std::wstring about = LoadRunString(kStringAbout);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutCommand, about.c_str());
  }
  HINSTANCE module = GetModuleHandleW(nullptr);
  // Loaded without LR_SHARED, so the page owns both icons and OnDestroyed must destroy them.
  page.largeIcon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  page.smallIcon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
  if (page.largeIcon) SendMessageW(page.window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(page.largeIcon));
  if (page.smallIcon) SendMessageW(page.window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(page.smallIcon));
}

void AttachControls(PageContext& page) {
  // Control records that are not found or have no item in the template are skipped; the window
  // text is expanded only for an attached control.
  for (uint64_t id : Get(*page.page, rec::dlg::Controls)) {
    Record* control = FindRecord(*page.db, id, rec::c000::kTag);
    if (!control) continue;
    HWND item = GetDlgItem(page.window, static_cast<int>(Get(*control, rec::c000::ControlId)));
    if (!item) continue;  // not in this template
    if (AttachControl(*control, *page.db, item)) ExpandWindowText(*page.db, item);
  }
}

void ApplyStyles(PageContext& page) {
  std::vector<ControlStyleEntry>& styles = page.styles;
  // The whole table is in place before addresses of its entries are handed out; growing or
  // replacing it later would leave the window properties pointing at freed memory.
  styles = LoadControlStyles(static_cast<uint16_t>(Get(*page.page, rec::dlg::DialogId)));
  for (ControlStyleEntry& entry : styles) {
    HWND item = GetDlgItem(page.window, static_cast<int>(entry.controlId));
    if (!item) continue;
    SetPropW(item, MAKEINTATOM(StyleEntryAtom()), &entry);
    SendMessageW(item, kMsgStyleEntry, 0, reinterpret_cast<LPARAM>(&entry));
  }
  for (const ControlStyleEntry& entry : styles) {
    HWND item = GetDlgItem(page.window, static_cast<int>(entry.controlId));
    const uint32_t number = entry.FontNumber();
    if (item && number >= 1 && number < UiFontCount())
      if (HFONT font = UiFont(number)) SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

// Runs as a second pass over the attached controls, so that a control handling the message finds
// the others attached too.
BOOL CALLBACK SendAllAttached(HWND child, LPARAM) {
  if (FindControlContext(child)) SendMessageW(child, kMsgAllAttached, 0, 0);
  return TRUE;
}

// TRUE lets the dialog manager focus its first control; FALSE when the
// default button took the focus.
BOOL FocusDefaultButton(HWND window) {
  LRESULT defId = SendMessageW(window, DM_GETDEFID, 0, 0);
  if (HIWORD(defId) != DC_HASDEFID) return TRUE;
  HWND button = GetDlgItem(window, LOWORD(defId));
  HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
  if (!button || button == first) return TRUE;
  SetFocus(button);
  return FALSE;
}

// The window and the context property come first, because the steps after them send messages that
// reach PageProc and find the page through that property. Controls are attached before the styles
// are sent to them, and are told of it only when both are done for the whole page.
BOOL OnInitDialog(HWND window, PageContext& page) {
  page.window = window;
  SetPropW(window, MAKEINTATOM(ContextAtom()), &page);
  SetRecordWindow(*page.page, window);
  UiPushModeless(window);
  PositionPage(page);
  ExpandWindowText(*page.db, window);
  AddSystemMenuAndIcons(page);
  AttachControls(page);
  ApplyStyles(page);
  EnumChildWindows(window, SendAllAttached, 0);
  return FocusDefaultButton(window);
}

struct Validation {
  HWND refused = nullptr;
};

// An answer of 0 is a refusal; returning FALSE stops the enumeration, so the first refusing
// control is the one that gets the focus.
BOOL CALLBACK ValidateChild(HWND child, LPARAM parameter) {
  auto& validation = *reinterpret_cast<Validation*>(parameter);
  if (!FindControlContext(child) || SendMessageW(child, kMsgValidate, 0, 0) != 0) return TRUE;
  validation.refused = child;
  return FALSE;
}

// The buttons that accept the page's input. Others, such as Back and Cancel, close the page even
// with invalid entries.
bool NeedsValidation(int id) {
  return id == IDOK || id == IDYES || id == IDTRYAGAIN || id == kButtonNext || id == kButtonFinish;
}

// Closes the page, or answers kCloseRefused with the page untouched apart from the focus. The
// closing id goes to the page's record, which outlasts the window and its context.
LRESULT OnCloseRequest(PageContext& page, int id) {
  if (NeedsValidation(id)) {
    Validation validation;
    EnumChildWindows(page.window, ValidateChild, reinterpret_cast<LPARAM>(&validation));
    if (validation.refused) {
      SetFocus(validation.refused);
      return kCloseRefused;
    }
  }
  DialogRecordFields& fields = DialogFields(*page.page);
  fields.running = false;
  fields.closingId = id;
  if (page.registered) UnregisterFrameDialog(page.window);
  // Cleared so that OnDestroyed does not unregister the frame a second time.
  page.registered = false;
  // Sends WM_NCDESTROY before it returns, and OnDestroyed deletes the page there, so the work on
  // page is done by now.
  DestroyWindow(page.window);
  return 1;
}

LRESULT OnEvent(PageContext& page, const EventBlock* block) {
  if (!block) return -1;
  Record* sequence = FindSequenceByEvent(*page.db, Get(*page.page, rec::dlg::Events), block->code);
  if (!sequence) return -1;
  return RunActionSequence(page.db, sequence, block);
}

bool IsStandardButton(int id) {
  return (id >= IDOK && id <= IDNO && id != 9) || id == IDTRYAGAIN || id == IDCONTINUE || id == kButtonBack ||
         id == kButtonNext || id == kButtonFinish;
}

// Offers a command in three steps: to the attached control that sent it, where -1 means not
// handled, then to its click sequence, then to the page itself as a close request.
LRESULT OnCommand(PageContext& page, WPARAM wParam, LPARAM lParam) {
  HWND sender = reinterpret_cast<HWND>(lParam);
  if (sender && FindControlContext(sender)) {
    if (SendMessageW(sender, kMsgForwardCommand, wParam, lParam) != -1) return TRUE;
  }
  // A click runs the button's event sequence; a button without one closes
  // the page with its own id when that is a standard id.
  if (sender && HIWORD(wParam) == BN_CLICKED &&
      FireControlEvent(sender, page.window, kEventClicked, 0, 0) != -1)
    return TRUE;
  const int id = LOWORD(wParam);
  // A high word of 0 is BN_CLICKED but also a command without a sender, such as the IDCANCEL the
  // dialog manager makes of Escape when the page has no Cancel button.
  if (HIWORD(wParam) == 0 && IsStandardButton(id) && IsWindow(page.window))
    SendMessageW(page.window, kMsgCloseRequest, id, 0);
  return TRUE;
}

LRESULT OnNotify(LPARAM lParam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || !FindControlContext(header->hwndFrom)) return 0;
  // -1 is the control's "not mine": the notification then gets the default
  // answer 0 (a non-zero one would veto a tree's selection or expansion).
  const LRESULT answer = SendMessageW(header->hwndFrom, kMsgForwardNotify, 0, lParam);
  return answer == -1 ? 0 : answer;
}

// The brush is returned directly, since the dialog manager takes the result of the WM_CTLCOLOR
// messages from the return value and not from DWLP_MSGRESULT. FALSE leaves the default colours;
// the hollow brush lets what is behind the control show through.
INT_PTR OnColourStatic(HDC dc, HWND control) {
  const auto* entry = static_cast<const ControlStyleEntry*>(GetPropW(control, MAKEINTATOM(StyleEntryAtom())));
  if (!entry) return FALSE;
  SetTextColor(dc, StyleColour(entry->textColour));
  if (entry->Transparent()) {
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(HollowBrush());
  }
  SetBkColor(dc, StyleColour(entry->backColour));
  return reinterpret_cast<INT_PTR>(StyleColourBrush(entry->backColour));
}

BOOL CALLBACK PassPalette(HWND child, LPARAM parameter) {
  const MSG* msg = reinterpret_cast<const MSG*>(parameter);
  SendMessageW(child, msg->message, msg->wParam, msg->lParam);
  return TRUE;
}

void OnPositionChanged(PageContext& page, const WINDOWPOS* position) {
  // Only a move made by something other than PositionPage is reported, with the page's new
  // rectangle in screen coordinates.
  if (page.positioning > 0 || !position || (position->flags & SWP_NOMOVE)) return;
  RECT rect;
  HWND owner = GetWindow(page.window, GW_OWNER);
  if (owner && GetWindowRect(page.window, &rect)) SendMessageW(owner, kMsgPageMoved, 0, reinterpret_cast<LPARAM>(&rect));
}

void OnDestroyed(PageContext* page) {
  if (page->largeIcon) DestroyIcon(page->largeIcon);
  if (page->smallIcon) DestroyIcon(page->smallIcon);
  // The record may already belong to a newer window, whose handle must stay.
  if (RecordWindow(*page->page) == page->window) SetRecordWindow(*page->page, nullptr);
  if (page->registered) UnregisterFrameDialog(page->window);
  UiRemoveModeless(page->window);
  RemovePropW(page->window, MAKEINTATOM(ContextAtom()));
  delete page;
}

// The page's messages once its context is attached.
INT_PTR PageMessage(PageContext& page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SHOWWINDOW:
      FireControlEvent(page.window, page.window, wParam ? kEventShown : kEventHidden, 0, 0);
      return FALSE;
    case WM_SETFOCUS:
      UiPushModeless(page.window);
      return FALSE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) UiPushModeless(page.window);
      return FALSE;
    case WM_WINDOWPOSCHANGED:
      OnPositionChanged(page, reinterpret_cast<const WINDOWPOS*>(lParam));
      return FALSE;
    case WM_NOTIFY:
      // A dialog procedure's TRUE only says handled; the sender gets the value stored in
      // DWLP_MSGRESULT.
      SetWindowLongPtrW(page.window, DWLP_MSGRESULT, OnNotify(lParam));
      return TRUE;
    case WM_COMMAND:
      return OnCommand(page, wParam, lParam);
    case kMsgCloseRequest:
      SetWindowLongPtrW(page.window, DWLP_MSGRESULT, OnCloseRequest(page, static_cast<int>(wParam)));
      return TRUE;
    case kMsgEvent:
      SetWindowLongPtrW(page.window, DWLP_MSGRESULT, OnEvent(page, reinterpret_cast<const EventBlock*>(lParam)));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return OnColourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED: {
      // The page's own palette change comes back to it; passing it on could make the controls
      // realise again without end.
      if (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == page.window) return FALSE;
      MSG msg{page.window, message, wParam, lParam};
      EnumChildWindows(page.window, PassPalette, reinterpret_cast<LPARAM>(&msg));
      return FALSE;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) != kAboutCommand) return FALSE;
      ShowAboutBox(page.window);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

PageContext* FindPageContext(HWND window) {
  if (!window) return nullptr;
  auto* context = static_cast<PageContext*>(GetPropW(window, MAKEINTATOM(ContextAtom())));
  return context && context->kind == kPageContextKind ? context : nullptr;
}

INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* page = reinterpret_cast<PageContext*>(lParam);
    if (!page) return TRUE;
    BOOL focus = OnInitDialog(window, *page);
    // Fired after the setup, so the sequence finds the controls attached and styled.
    FireControlEvent(window, window, kEventInitDialog, 0, 0);
    return focus;
  }
  PageContext* page = FindPageContext(window);
  if (!page) return FALSE;
  // The last message a window gets; its controls are gone by then, so no property still points
  // into the page's style table.
  if (message == WM_NCDESTROY) {
    OnDestroyed(page);
    return FALSE;
  }
  return PageMessage(*page, message, wParam, lParam);
}

}  // namespace vel
