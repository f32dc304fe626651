#pragma once
// The generic behaviour of every control of a wizard page: the binding of
// a dialog item to its control record (AttachControl), the bound symbol
// (optionally named indirectly by another symbol), the enable condition
// re-evaluated on every refresh, the shown/hidden events and the cleanup.
//
// What differs per control type lives in a handler table keyed by the
// record's type tag ("c003", "c004", ...): its message handler runs before the
// generic procedure and may consume a message; its update handler shows a
// value of the bound symbol. A type may need a window class of the engine;
// a control of such a type is not attached while that class is not
// registered.
#include <windows.h>

#include <cstdint>
#include <span>

#include "containers/object_store.h"

namespace vel {

struct ControlContext;

struct ControlTypeHandlers {
  uint32_t tag = 0;
  // Runs first for every message; true when it consumed the message, with
  // the message's result in *result.
  bool (*message)(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = nullptr;
  // Shows value, a text of the bound symbol (called under the re-entrancy
  // counter, so the control may write the symbol without an echo).
  void (*update)(ControlContext& control, const wchar_t* value) = nullptr;
  // The class the control's window must be of, when it is one of the
  // engine's own (null: a system class).
  const wchar_t* windowClass = nullptr;
};

struct ControlContext {
  uint32_t kind = 0;                // kControlContextKind: tells the property's owner apart from a page
  HWND window = nullptr;
  uint32_t typeTag = 0;
  WNDPROC previous = nullptr;       // the procedure before subclassing
  SetupDatabase* db = nullptr;
  Record* record = nullptr;
  Record* indirection = nullptr;    // flag 0x1: the symbol that names the bound one
  Record* bound = nullptr;          // null: not bound (also when its listener slots were full)
  HFONT font = nullptr;             // owned by the control
  HICON icon = nullptr;             // owned by the control
  int reentrancy = 0;               // > 0 while the control writes its own symbol
  const ControlTypeHandlers* handlers = nullptr;
};
inline constexpr uint32_t kControlContextKind = 0x43544C43;  // "CLTC"

// Control record flags handled here.
enum ControlFlagBits : uint32_t {
  kControlIndirect = 0x1,   // the named symbol holds the name of the bound symbol
  kControlNoTheme = 0x4,    // drawn without visual styles
  kControlShield = 0x8,     // the push button shows the elevation shield
};

// The types' handler tables; later calls replace the table. The entries must
// outlive the run.
void SetControlTypeHandlers(std::span<const ControlTypeHandlers> table);
const ControlTypeHandlers* FindControlTypeHandlers(uint32_t tag);

// Binds window to the control record (a "c000"-derived record): 1 when
// attached. A type whose window class is not registered is refused with
// trace 0x70034 "%p|%lu" (window, 1407) and 0.
int AttachControl(Record& control, SetupDatabase& db, HWND window);

// The context of an attached control; null for any other window.
ControlContext* FindControlContext(HWND window);

// For the type handlers: writes value into the bound symbol under the
// re-entrancy counter (no echo into this control) and, when that changed the
// symbol, fires event on the page with the symbol's name and the value (the
// page may be gone afterwards). True when the symbol changed.
bool StoreControlValue(ControlContext& control, const wchar_t* value, uint32_t event);

// What the dialog engine keeps with a control or page record for the run:
// its window, and for a page whether its wait loop runs and the id it was
// closed with (kept after the window is gone; the next RunPage resets it).
struct DialogRecordFields : RecordRuntime {
  HWND window = nullptr;
  bool running = false;
  int32_t closingId = 0;
};
DialogRecordFields& DialogFields(Record& record);
// The record's window (null while it has none).
HWND RecordWindow(const Record& record);
void SetRecordWindow(Record& record, HWND window);

// The process-wide atoms of the two window properties.
ATOM ContextAtom();
ATOM StyleEntryAtom();

}  // namespace vel
