// Icons ("c012"): a static with SS_ICON shows the icon its window text names
// ("64,32": icon resource 64 at 32 pixels) from the module that made the page.
#include "ui/control_images.h"
#include "ui/control_type_handlers.h"
#include "ui/dialog_messages.h"

namespace vel {

bool IconMessage(ControlContext& control, UINT message, WPARAM, LPARAM, LRESULT*) {
  if (message == kMsgAttach && (GetWindowLongPtrW(control.window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    ApplyControlIcon(control.window,
                     reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(GetParent(control.window), GWLP_HINSTANCE)));
  }
  if (message == WM_DESTROY) ReleaseControlImage(control.window);
  return false;
}

}  // namespace vel
