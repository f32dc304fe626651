/*
 * Subclasses a dialog item's window and keeps it in step with a symbol. AttachControl hangs a
 * ControlContext on the window as a property, installs GenericControlProc and sends kMsgAttach, on
 * which the condition is applied and the symbol bound. Later messages go to the type's handler,
 * then GenericMessage, then the previous procedure. Symbol changes arrive as kMsgSymbolChanged and
 * reach the update handler; StoreControlValue goes the other way, and the reentrancy counter keeps
 * the two from feeding each other. WM_NCDESTROY undoes the binding and frees the context.
 */
#include "ui/control_binding.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/trace_log.h"
#include "ui/control_events.h"
#include "ui/dialog_messages.h"
#include "ui/ui_host.h"
#include "ui/ui_resources.h"
#include "variables/condition.h"
#include "variables/symbols.h"

namespace vel {
namespace {

std::span<const ControlTypeHandlers> g_types;

LRESULT CALLBACK GenericControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Changing a control's text or state can send a notification back to it. The counter is raised
// meanwhile so that a type can tell: EditMessage does not store on EN_CHANGE while it is above 0.
void CallUpdate(ControlContext& control, const wchar_t* value) {
  if (!control.handlers || !control.handlers->update) return;
  ++control.reentrancy;
  control.handlers->update(control, value);
  --control.reentrancy;
}

void Listen(ControlContext& control, Record* symbol, Record*& slot) {
  // The slot is filled only when the listener was added, so a non-null slot tells Leave that there
  // is one to remove.
  slot = symbol && AddSymbolListener(*symbol, control.window) ? symbol : nullptr;
}

void Leave(ControlContext& control, Record*& slot) {
  if (slot) RemoveSymbolListener(*slot, control.window);
  slot = nullptr;
}

// The symbol that the indirection symbol's value names now.
Record* NamedBySymbol(ControlContext& control, const Record& indirection) {
  std::wstring name = ExpandedSymbol(*control.db, &indirection);
  return name.empty() ? nullptr : FindSymbolByName(*control.db, name);
}

void BindSymbols(ControlContext& control) {
  const std::wstring& name = Get(*control.record, rec::c000::Symbol);
  if (name.empty()) return;
  Record* named = FindSymbolByName(*control.db, name);
  if (!named) return;
  if (Get(*control.record, rec::c000::ControlFlags) & kControlIndirect) {
    Listen(control, named, control.indirection);
    // If the record names symbol A and A holds "B", the control listens to A through indirection
    // and to B through bound. The value shown comes from B; A is watched only to notice that it
    // names another symbol.
    if (control.indirection) Listen(control, NamedBySymbol(control, *named), control.bound);
  } else {
    Listen(control, named, control.bound);
  }
  if (!control.bound) return;
  std::wstring value = ExpandedSymbol(*control.db, control.bound);
  // An empty value is not shown at binding, so the control keeps its initial text or state. A
  // later change to empty does reach the update handler, through OnSymbolChanged.
  if (!value.empty()) CallUpdate(control, value.c_str());
}

void OnAttached(ControlContext& control) {
  if (!Get(*control.record, rec::c000::Condition).empty()) {
    // Sent as a message instead of calling OnRefresh, so the type's message handler gets it first.
    SendMessageW(control.window, kMsgRefresh, 0, 0);
    std::vector<HWND>& broadcast = UiBroadcastWindows();
    if (std::find(broadcast.begin(), broadcast.end(), control.window) == broadcast.end())
      broadcast.push_back(control.window);
  }
  BindSymbols(control);
}

void OnSymbolChanged(ControlContext& control, Record* symbol, const wchar_t* value) {
  // The change comes from this control's own store or update, and showing it again would, for
  // instance, reset an edit's text while the user types.
  if (control.reentrancy > 0) return;
  // The null test matters because indirection is null for a directly bound control. When A changes
  // from "B" to "C", the listener on B is dropped before C takes the slot, and C's value is shown,
  // or empty text when no symbol could be bound.
  if (symbol && symbol == control.indirection) {
    Leave(control, control.bound);
    Listen(control, NamedBySymbol(control, *symbol), control.bound);
    std::wstring shown = control.bound ? ExpandedSymbol(*control.db, control.bound) : std::wstring();
    CallUpdate(control, shown.c_str());
    return;
  }
  if (symbol == control.bound) CallUpdate(control, value ? value : L"");
}

void OnRefresh(ControlContext& control) {
  const std::wstring& condition = Get(*control.record, rec::c000::Condition);
  if (condition.empty()) return;
  const bool enabled = EvaluateCondition(control.db, condition.c_str(), nullptr) != 0;
  // Edit controls report DLGC_HASSETSEL. They become read-only instead of disabled, so their text
  // can still be selected and copied; other controls are enabled or disabled.
  if (SendMessageW(control.window, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
    SendMessageW(control.window, EM_SETREADONLY, enabled ? FALSE : TRUE, 0);
  } else {
    EnableWindow(control.window, enabled ? TRUE : FALSE);
  }
}

// Ends the control's life in a fixed order: the listeners and the broadcast entry go first, since
// both refer to the window. The previous procedure and the window handle are copied before the
// context is deleted, because the message must still be passed on. The record's window is cleared
// only if it is still this one.
LRESULT OnDestroyed(ControlContext* control, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = control->window;
  Leave(*control, control->bound);
  Leave(*control, control->indirection);
  std::vector<HWND>& broadcast = UiBroadcastWindows();
  broadcast.erase(std::remove(broadcast.begin(), broadcast.end(), window), broadcast.end());
  if (control->font) DeleteObject(control->font);
  if (control->icon) DestroyIcon(control->icon);
  if (RecordWindow(*control->record) == window) SetRecordWindow(*control->record, nullptr);
  WNDPROC previous = control->previous;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  RemovePropW(window, MAKEINTATOM(ContextAtom()));
  RemovePropW(window, MAKEINTATOM(StyleEntryAtom()));
  delete control;
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

// The messages every control answers alike; false leaves the message to the
// control's own procedure.
bool GenericMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case kMsgAttach:
      OnAttached(control);
      result = 1;
      return true;
    case kMsgSymbolChanged:
      OnSymbolChanged(control, reinterpret_cast<Record*>(wParam), reinterpret_cast<const wchar_t*>(lParam));
      result = 1;
      return true;
    case kMsgRefresh:
      OnRefresh(control);
      result = 1;
      return true;
    case kMsgForwardCommand:
    case kMsgForwardNotify:
      // The answer for types that do not take forwarded notifications; one that does, such as the
      // edit on EN_CHANGE, has answered before this point.
      result = -1;
      return true;
    case kMsgStyleEntry:
    case kMsgAllAttached:
    case kMsgValidate:  // a type that validates answers before this
      result = 1;
      return true;
    case WM_SHOWWINDOW:
      FireControlEvent(control.window, GetParent(control.window), wParam ? kEventShown : kEventHidden, 0, 0);
      return false;
    default:
      return false;
  }
}

LRESULT CALLBACK GenericControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlContext* control = FindControlContext(window);
  if (!control) return DefWindowProcW(window, message, wParam, lParam);
  // Tested before the type's handler, which therefore does not get this message; cleanup cannot be
  // suppressed by a handler that consumes it.
  if (message == WM_NCDESTROY) return OnDestroyed(control, message, wParam, lParam);
  LRESULT result = 0;
  if (control->handlers && control->handlers->message &&
      control->handlers->message(*control, message, wParam, lParam, &result))
    return result;
  if (GenericMessage(*control, message, wParam, lParam, result)) return result;
  return CallWindowProcW(control->previous, window, message, wParam, lParam);
}

bool ClassRegistered(const wchar_t* name) {
  WNDCLASSEXW info{sizeof(info)};
  return GetClassInfoExW(GetModuleHandleW(nullptr), name, &info) != 0;
}

ATOM MakeAtom(const wchar_t* name) {
  // An existing atom is reused, as GlobalAddAtomW would raise its reference count again.
  ATOM atom = GlobalFindAtomW(name);
  return atom ? atom : GlobalAddAtomW(name);
}

}  // namespace

void SetControlTypeHandlers(std::span<const ControlTypeHandlers> table) { g_types = table; }

const ControlTypeHandlers* FindControlTypeHandlers(uint32_t tag) {
  for (const ControlTypeHandlers& entry : g_types)
    if (entry.tag == tag) return &entry;
  return nullptr;
}

ATOM ContextAtom() {
  static const ATOM atom = MakeAtom(L"VelWindowContext");
  return atom;
}

ATOM StyleEntryAtom() {
  static const ATOM atom = MakeAtom(L"VelStyleEntry");
  return atom;
}

DialogRecordFields& DialogFields(Record& record) { return RuntimeFields<DialogRecordFields>(record); }

HWND RecordWindow(const Record& record) {
  const DialogRecordFields* fields = FindRuntimeFields<DialogRecordFields>(record);
  return fields ? fields->window : nullptr;
}

void SetRecordWindow(Record& record, HWND window) { DialogFields(record).window = window; }

ControlContext* FindControlContext(HWND window) {
  auto* context = static_cast<ControlContext*>(GetPropW(window, MAKEINTATOM(ContextAtom())));
  // The kind field is checked because a page keeps its data under the same property; reading that
  // as a ControlContext would misinterpret its memory.
  return context && context->kind == kControlContextKind ? context : nullptr;
}

int AttachControl(Record& control, SetupDatabase& db, HWND window) {
  // A second attach must be refused: previous would then be GenericControlProc itself, and passing
  // a message on would call it without end.
  if (!window || !IsRecordOf(&control, rec::c000::kTag) || FindControlContext(window)) return 0;
  const uint32_t tag = control.type->tag;
  const ControlTypeHandlers* handlers = FindControlTypeHandlers(tag);
  if (handlers && handlers->windowClass && !ClassRegistered(handlers->windowClass)) {
    TraceFormat(kTraceModelessDialogFailed, static_cast<const void*>(window), static_cast<unsigned long>(ERROR_CANNOT_FIND_WND_CLASS));
    return 0;
  }
  auto context = std::make_unique<ControlContext>();
  context->kind = kControlContextKind;
  context->window = window;
  context->typeTag = tag;
  context->db = &db;
  context->record = &control;
  context->handlers = handlers;
  SetRecordWindow(control, window);
  if (Get(control, rec::c000::ControlFlags) & kControlNoTheme) DrawWithoutTheme(window);
  // The property must be set before the procedure is swapped, because GenericControlProc sends
  // messages to DefWindowProcW when it finds no context. If it cannot be set, unique_ptr frees the
  // context and the window keeps its own procedure.
  if (!SetPropW(window, MAKEINTATOM(ContextAtom()), context.get())) return 0;
  context->previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GenericControlProc)));
  // From here the window's property holds the context, and OnDestroyed deletes it.
  context.release();
  SendMessageW(window, kMsgAttach, 0, 0);
  return 1;
}

bool StoreControlValue(ControlContext& control, const wchar_t* value, uint32_t event) {
  if (!control.bound) return false;
  ++control.reentrancy;
  const int stored = SetSymbolValue(control.bound, value ? value : L"");
  --control.reentrancy;
  if (stored != kSymbolChanged) return false;
  // The event may close the page and destroy this control, so the context is not touched after the
  // call.
  FireControlEvent(control.window, GetParent(control.window), event,
                   reinterpret_cast<LPARAM>(SymbolName(*control.bound).c_str()), reinterpret_cast<LPARAM>(value));
  return true;
}

}  // namespace vel
