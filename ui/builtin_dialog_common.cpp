/*
 * Gives a built-in dialog its place, title and button captions; AboutProc calls it while handling
 * WM_INITDIALOG.
 */
#include "ui/builtin_dialog_common.h"

#include "ui/message_box_window.h"
#include "ui/ui_host.h"
#include "ui/window_position.h"

namespace vel {

void PrepareBuiltinDialog(HWND dialog, UINT buttonStyle) {
  PositionWindow(dialog, kPositionCentre, kPositionClamp);
  SetWindowTextW(dialog, SetupCaption());
  CaptionButtons(dialog, buttonStyle);
}

}  // namespace vel
