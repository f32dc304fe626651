// Push buttons ("c002"): their image, the elevation shield, and a click that
// runs the button's event sequence.
#include <windows.h>
#include <commctrl.h>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "ui/control_images.h"
#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"
#include "ui/dialog_messages.h"

namespace vel {

bool PushButtonMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message == kMsgAttach) {
    ApplyButtonImage(control.window);
    if (Get(*control.record, rec::c000::ControlFlags) & kControlShield)
      SendMessageW(control.window, BCM_SETSHIELD, 0, TRUE);
    return false;
  }
  if (message == WM_DESTROY) {
    ReleaseControlImage(control.window);
    return false;
  }
  if (message == kMsgForwardCommand && HIWORD(wParam) == BN_CLICKED) {
    // -1 (no sequence) lets the page close itself with the button's id.
    *result = FireEvent(control.window, kEventClicked);
    return true;
  }
  return false;
}

}  // namespace vel
