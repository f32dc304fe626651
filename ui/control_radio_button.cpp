// Radio buttons ("c009"): each button of a group stands for one value of the
// bound symbol, or for one component whose selection it shows and changes.
// A group runs from the nearest window with WS_GROUP at or before a button
// up to the next window with WS_GROUP.
#include <algorithm>
#include <string>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/string_compare.h"
#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"
#include "ui/control_types.h"
#include "ui/dialog_messages.h"

namespace vel {
namespace {

bool StartsGroup(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_GROUP) != 0; }

// The radio buttons of the engine in window's group, window included.
std::vector<ControlContext*> RadioGroup(HWND window) {
  HWND first = window;
  while (!StartsGroup(first)) {
    HWND previous = GetWindow(first, GW_HWNDPREV);
    if (!previous) break;
    first = previous;
  }
  std::vector<ControlContext*> group;
  for (HWND member = first; member; member = GetWindow(member, GW_HWNDNEXT)) {
    if (member != first && StartsGroup(member)) break;
    ControlContext* context = FindControlContext(member);
    if (context && context->typeTag == rec::c009::kTag) group.push_back(context);
  }
  return group;
}

bool HoldsValue(const ControlContext& control, const wchar_t* value) {
  return EqualIgnoreCase(value, Get(*control.record, rec::c009::Value));
}

LRESULT OnClicked(ControlContext& control) {
  HWND window = control.window;
  std::vector<ControlContext*> group = RadioGroup(window);
  // A plain BS_RADIOBUTTON leaves the checking to its owner.
  if ((GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_RADIOBUTTON) {
    for (ControlContext* member : group)
      SendMessageW(member->window, BM_SETCHECK, member == &control ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (ControlOption(control)) {
    // The checked button asks first: in an exclusive group its selection is
    // what lets the others be deselected.
    std::stable_partition(group.begin(), group.end(), [](const ControlContext* member) {
      return SendMessageW(member->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    });
    for (ControlContext* member : group)
      if (Record* option = ControlOption(*member)) RequestOptionForCheck(*member, *option);
  } else if (SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    const std::wstring value = Get(*control.record, rec::c009::Value);
    StoreControlValue(control, value.c_str(), kEventValueStored);
  }
  return FireEvent(window, kEventClicked);
}

}  // namespace

void RadioButtonUpdate(ControlContext& control, const wchar_t* value) {
  SendMessageW(control.window, BM_SETCHECK, HoldsValue(control, value) ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool RadioButtonMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ChoiceButtonMessage(control, message, wParam, lParam, result, OnClicked)) return true;
  switch (message) {
    case kMsgSelectEntry: {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
      for (ControlContext* member : RadioGroup(control.window)) {
        if (!HoldsValue(*member, text ? text : L"")) continue;
        SendMessageW(member->window, BM_CLICK, 0, 0);
        break;
      }
      *result = 1;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vel
