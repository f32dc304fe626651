#pragma once
// The progress display's model. It lives in SetupState (the setup core points
// the user interface at it, ui_host.h); the first six fields are what a nested
// operation saves and restores (PushProgress, PopProgress).
#include <cstdint>

namespace vel {

struct ProgressModel {
  uint64_t range = 0;     // units of the current band (bytes, items); var 527
  uint64_t position = 0;  // units done in the current band; var 528
  int32_t value = 0;      // overall progress in tenths of a percent, -1000..1000; var 504
  int32_t bandStart = 0;  // value at which the current band began
  int32_t bandEnd = 0;    // value at which the current band ends
  uint32_t CancelSuppressed = 0;  // cancel questions are not asked (PollCancel)
  uint32_t CancelMarked = 0;      // the run was cancelled through the cancel question
};

}  // namespace vel
