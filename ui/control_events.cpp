/*
 * Packs the control id, cut to 16 bits, and the event number into a block on the stack;
 * SendMessageW returns only after the page has answered, so the block lives long enough.
 */
#include "ui/control_events.h"

#include "engine/action_handlers.h"
#include "ui/dialog_messages.h"

namespace vel {

LRESULT FireControlEvent(HWND control, HWND page, uint32_t event, LPARAM parameter1, LPARAM parameter2) {
  if (!page || !IsWindow(page)) return -1;
  const uint32_t controlId = control == page ? 0u : static_cast<uint32_t>(GetDlgCtrlID(control)) & 0xFFFF;
  EventBlock block{MakeEventCode(controlId, event), control, page, parameter1, parameter2};
  return SendMessageW(page, kMsgEvent, 0, reinterpret_cast<LPARAM>(&block));
}

}  // namespace vel
