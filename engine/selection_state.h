#pragma once
// A component's selection: the default state from its tests and condition,
// and the selection commands with the rules of exclusive groups. Every change
// of a Selection is announced to the option listeners.
#include <windows.h>

#include <cstdint>

#include "containers/object_store.h"

namespace vel {

// Sent to each option listener (but the window that caused the change) with
// the changed component in lParam.
inline constexpr UINT kMsgOptionChanged = 0x80C4;

// Selection commands.
enum SelectionCommand : int32_t {
  kSelectDefault = 0,       // the default state (also every command above 8)
  kSelectNotAvailable = 1,  // state 0
  kSelectDisabled = 2,      // state 1
  kSelectDeselect = 3,      // state 2
  kSelectSelect = 4,        // state 3
  kSelectFixed = 5,         // state 4
  kSelectToggle = 6,        // 2 <-> 3, other states stay
  kSelectKeep7 = 7,         // no change
  kSelectKeep8 = 8,         // no change
};

// The state the component would take by default: 0 when it fails the CPU,
// platform or language test, else StateIfTrue or StateIfFalse by its
// Condition (empty counts as true). Traces 0x7001D, 0x7003F, 0x7001E or 0x7001B.
int32_t ComponentDefaultState(SetupDatabase& db, Record& component);

// Applies the command; true when some Selection changed (then the listeners
// were told and PlanComponents ran). Refused changes (deselecting an
// exclusive component) and no-op commands return false and change nothing.
// sender is the window that asked (it is not told); may be null.
bool SetComponentSelection(SetupDatabase& db, Record& component, int32_t command, HWND sender);

// Tells every option listener but sender that the component changed.
void NotifyOptionChanged(Record* component, HWND sender);

// The windows that show component states (option-bound controls, the option
// tree) register while they exist. False when there is no listener list, the
// window is null or already registered (Add), or not registered (Remove).
bool AddOptionListener(HWND window);
bool RemoveOptionListener(HWND window);

}  // namespace vel
