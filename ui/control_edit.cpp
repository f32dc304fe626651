// Edits ("c004"): the text follows the bound symbol and every change of the
// text is written back; a required field refuses to let its page go on empty.
#include <string>

#include "containers/builtin_strings.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"
#include "ui/dialog_messages.h"
#include "ui/message_box.h"

namespace vel {
namespace {

constexpr uint32_t kEditRequired = 0x2;
constexpr size_t kEditTextCells = 131073;  // 131072 characters and the terminator

// An empty required field that the user can fill refuses: a read-only or
// disabled one (its condition is false) does not.
bool RefusesEmpty(const ControlContext& control) {
  if (!(Get(*control.record, rec::c000::ControlFlags) & kEditRequired)) return false;
  if (GetWindowTextLengthW(control.window) > 0) return false;
  if (GetWindowLongPtrW(control.window, GWL_STYLE) & ES_READONLY) return false;
  return IsWindowEnabled(control.window) != 0;
}

}  // namespace

void EditUpdate(ControlContext& control, const wchar_t* value) { SetWindowTextW(control.window, value); }

bool EditMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message == kMsgForwardCommand && HIWORD(wParam) == EN_CHANGE) {
    if (control.reentrancy == 0) {
      const std::wstring text = ReadWindowText(control.window, kEditTextCells);
      StoreControlValue(control, text.c_str(), kEventTextChanged);
    }
    *result = 1;
    return true;
  }
  if (message == kMsgValidate && RefusesEmpty(control)) {
    ShowMessageBox(ControlPage(control), MB_ICONEXCLAMATION, IDOK, MessageBoxTimeout(), kStringRequiredFieldEmpty);
    *result = 0;
    return true;
  }
  return false;
}

}  // namespace vel
