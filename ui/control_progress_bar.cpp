// Progress bars ("c017"): a range of 0 to 1000, the position from the bound
// symbol (its absolute value), and the marquee mode with flag 0x10.
#include <windows.h>
#include <commctrl.h>

#include <climits>
#include <cwchar>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "ui/control_type_handlers.h"
#include "ui/dialog_messages.h"

namespace vel {
namespace {

constexpr uint32_t kProgressMarquee = 0x10;
constexpr int kProgressRange = 1000;

}  // namespace

bool ProgressBarMessage(ControlContext& control, UINT message, WPARAM, LPARAM, LRESULT*) {
  if (message != kMsgAttach) return false;
  SendMessageW(control.window, PBM_SETRANGE, 0, MAKELPARAM(0, kProgressRange));
  if (Get(*control.record, rec::c000::ControlFlags) & kProgressMarquee) {
    // The bar only runs as a marquee with the style bit set.
    SetWindowLongPtrW(control.window, GWL_STYLE, GetWindowLongPtrW(control.window, GWL_STYLE) | PBS_MARQUEE);
    SendMessageW(control.window, PBM_SETMARQUEE, TRUE, 0);
  }
  return false;
}

void ProgressBarUpdate(ControlContext& control, const wchar_t* value) {
  const long long position = std::wcstoll(value, nullptr, 10);
  const long long magnitude = position == LLONG_MIN ? LLONG_MAX : position < 0 ? -position : position;
  SendMessageW(control.window, PBM_SETPOS, static_cast<WPARAM>(magnitude > INT32_MAX ? INT32_MAX : magnitude), 0);
}

}  // namespace vel
