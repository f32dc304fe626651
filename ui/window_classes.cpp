#include "ui/window_classes.h"

namespace vel {

// The banner bitmap (VLSBMP) and the rich-text viewer (VLSRTF) are not part
// of the user interface yet: nothing is registered, so a template that names
// either class fails to load (trace 0x70034 or 0x70035), and a control type
// that needs one is not attached.
bool RegisterUiWindowClasses() { return true; }

void UnregisterUiWindowClasses() {}

}  // namespace vel
