#pragma once
// What an action type's code looks like to the action engine: the progress
// context handed to every handler, the handler table attached to the type's
// descriptor, and the result codes that travel back to the sequence runner.
//
// Another library adds an action type by defining one constant table and
// binding it after the record types are registered:
//
//   int32_t ExecuteMyAction(Record& action, SetupDatabase& db, const EventBlock* context);
//   constexpr ActionHandlerTable kMyActionHandlers{ExecuteMyAction, nullptr, nullptr, nullptr};
//   constexpr ActionBinding kMyBindings[] = {{MakeTag("a123"), &kMyActionHandlers}};
//   BindActionHandlerList(kMyBindings);   // by the setup core at start-up
//
// The dispatcher looks only at the record's own type: a derived type without a
// table of its own has none.
#include <windows.h>

#include <cstdint>
#include <span>

#include "containers/object_store.h"

namespace vel {

// The event block of a wizard page, also the progress context of every
// action: a sequence started by a page event gets the page's block, the main
// sequences and sequences run without one get none (null).
struct EventBlock {
  uint32_t code = 0;      // event number | control id << 16
  HWND control = nullptr; // the control that fired the event
  HWND page = nullptr;    // owner of the message boxes and dialogs that actions show
  LPARAM param1 = 0;
  LPARAM param2 = 0;
};

// The owner window that a context names; null means the default owner (the
// top modeless dialog, else the main window), which the message box and
// dialog code choose themselves.
inline HWND ContextOwner(const EventBlock* context) { return context ? context->page : nullptr; }

using ActionExecuteFn = int32_t (*)(Record& action, SetupDatabase& db, const EventBlock* context);
// Commit and Rollback get the context saved with the journaled action; their
// result is ignored.
using ActionFinishFn = int32_t (*)(Record& action, SetupDatabase& db, const EventBlock* context);

struct ActionHandlerTable {
  ActionExecuteFn Execute = nullptr;
  ActionFinishFn Commit = nullptr;
  ActionFinishFn Rollback = nullptr;
  const void* reserved = nullptr;  // always empty
};

struct ActionBinding {
  uint32_t tag;
  const ActionHandlerTable* table;
};

// Attaches every table to its registered action type (the record types must be
// registered first). Returns the first error of BindActionHandlers (1630 for
// an unregistered tag, 87 for a type that carries no handlers); the other
// bindings are still made. A null table detaches.
DWORD BindActionHandlerList(std::span<const ActionBinding> bindings);

// The table of the record's own type, or null.
inline const ActionHandlerTable* HandlersOf(const Record& action) {
  return action.type ? action.type->actionHandlers : nullptr;
}

// Results of Execute and of the dispatcher.
enum ActionResult : int32_t {
  kActionDone = 0,           // 0, 1 and 2: continue with the next action
  kActionDoneAlso = 1,
  kActionNext = 2,
  kActionTransfer = 3,       // continue with the first action of the target sequence
  kActionPrevious = 4,       // back to the nearest earlier action that is enabled now
  kActionPreviousDialog = 5, // back to the nearest earlier enabled dialog action (a201)
  kActionTerminate = 6,      // end the sequence with 0
  kActionJump = 7,           // continue with the target action of the current sequence
  kActionFailed = -1,
  kActionError = -2,         // missing records, refused operations
  kActionFault = -3,         // an action failed (or raised a structured exception)
  kActionCancelled = -4,     // ends every enclosing sequence
  kActionAborted = -5,
};

}  // namespace vel
