#pragma once
// The display as the user interface sees it: the screen facts, the run's
// option-state image list and the deletion of the files the rich-text viewer
// hands to other programs.
#include "setup/setup_state.h"

namespace vel {

// After the screen was read: hands the facts to the user interface and makes
// the StateImageList (none when the container has no fitting bitmap).
void InitDisplay(SetupState& state);
// Destroys the image list and forgets it on both sides.
void ReleaseDisplay(SetupState& state);

}  // namespace vel
