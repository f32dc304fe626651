// Check boxes ("c003"): a bound symbol holding the checked or the unchecked
// value, or a component whose selection the box shows and changes.
#include <string>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/string_compare.h"
#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"
#include "ui/control_types.h"
#include "ui/dialog_messages.h"

namespace vel {
namespace {

UINT ButtonType(HWND window) { return static_cast<UINT>(GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK); }

bool IsThreeState(HWND window) {
  const UINT type = ButtonType(window);
  return type == BS_3STATE || type == BS_AUTO3STATE;
}

// The check state a text stands for: checked value, unchecked value, and
// anything else the third state where the style has one.
WPARAM StateOfText(const ControlContext& control, const wchar_t* value) {
  if (EqualIgnoreCase(value, Get(*control.record, rec::c003::CheckedValue))) return BST_CHECKED;
  if (EqualIgnoreCase(value, Get(*control.record, rec::c003::UncheckedValue))) return BST_UNCHECKED;
  return IsThreeState(control.window) ? BST_INDETERMINATE : BST_UNCHECKED;
}

LRESULT OnClicked(ControlContext& control) {
  HWND window = control.window;
  // The automatic styles change their state themselves; these do not.
  const UINT type = ButtonType(window);
  if (type == BS_CHECKBOX || type == BS_3STATE) {
    const bool unchecked = SendMessageW(window, BM_GETCHECK, 0, 0) == BST_UNCHECKED;
    SendMessageW(window, BM_SETCHECK, unchecked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  const LRESULT check = SendMessageW(window, BM_GETCHECK, 0, 0);
  if (Record* option = ControlOption(control)) {
    RequestOptionForCheck(control, *option);
  } else if (check != BST_INDETERMINATE) {
    const std::wstring value = check == BST_CHECKED ? Get(*control.record, rec::c003::CheckedValue)
                                                    : Get(*control.record, rec::c003::UncheckedValue);
    StoreControlValue(control, value.c_str(), kEventValueStored);
  }
  // The value's event may have closed the page: only the window handle is used now.
  return FireEvent(window, kEventClicked);
}

}  // namespace

void CheckBoxUpdate(ControlContext& control, const wchar_t* value) {
  SendMessageW(control.window, BM_SETCHECK, StateOfText(control, value), 0);
}

bool CheckBoxMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ChoiceButtonMessage(control, message, wParam, lParam, result, OnClicked)) return true;
  switch (message) {
    case kMsgSelectEntry: {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
      if (!ControlOption(control)) {
        SendMessageW(control.window, BM_SETCHECK, StateOfText(control, text ? text : L""), 0);
        StoreControlValue(control, text ? text : L"", kEventValueStored);
      }
      *result = 1;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vel
