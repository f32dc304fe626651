#pragma once
// Keeping messages flowing: the pump that the message loop and every long
// wait of a handler run, so that the progress display, the Cancel button and
// the system's session-end questions are answered.
#include <windows.h>

#include <cstdint>

namespace vel {

// Takes the queued messages without waiting until the queue is empty and
// returns how many it took. WM_QUIT sets the exit code from its wParam and
// QuitRequested and stops; WM_TIMER is dispatched as it is (thread timers
// run their callbacks); other messages without a window are dropped; a
// message the top modeless dialog accepts as a dialog message is done;
// everything else is translated and dispatched. Runs inside an exception
// frame: a structured exception raised by a handler (and not caught by the
// sequence runner) reports "Runtime error - terminating.", sets exit code -1
// and QuitRequested, and ends the pump with the count so far.
uint32_t PumpMessages();

// Waits up to milliseconds for messages of any input kind, pumping them as
// they arrive; ends early when QuitRequested is set or the wait fails.
void PumpWait(DWORD milliseconds);

}  // namespace vel
