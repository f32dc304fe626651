#pragma once
// Control events: a control (or the page itself) tells its page that event
// N happened; the page runs the event sequence its record lists for the
// control id and event number.
#include <windows.h>

#include <cstdint>

namespace vel {

// The page's answer: the result of the event's action sequence, or -1 when
// the page has no sequence for it (or page is no page of the engine). The
// control id is 0 when control is the page.
LRESULT FireControlEvent(HWND control, HWND page, uint32_t event, LPARAM parameter1, LPARAM parameter2);

}  // namespace vel
