#pragma once
// The cancellation protocol: the Cancel button of the progress display, the
// query-cancel action and long-running handlers between their steps.
#include <windows.h>

namespace vel {

// Asks whether the run is to be cancelled, unless cancel questions are
// suppressed, the run was already cancelled through the question, or the
// package forbids cancelling (failure class 0x400 not fatal). While the
// installation is not complete (status 0 or 1) the user is asked (string 264,
// No by default; in a quiet run the answer is No); after completion nothing
// is cancelled; a status that is already negative, or the answer Yes, traces
// 0x7A005, sets the status to cancelled (-2) and marks the run so that the
// question is never asked again. Returns whether the status is negative.
bool QueryCancel(HWND owner);

// Lets pending window messages run so that a Cancel click is handled; while
// they run, cancel questions are suppressed when ask is false or cancelling
// is not allowed. Returns whether the status is negative; handlers return -4
// when it answers true.
bool PollCancel(bool ask);

}  // namespace vel
