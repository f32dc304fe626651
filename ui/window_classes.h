#pragma once
// The window classes of the setup: the main window's (whose procedure is the
// setup core's), the banner "VLSBMP" and the rich-text viewer "VLSRTF".
#include <windows.h>

namespace vel {

// Initialises the common controls, then registers the main window's class,
// "VLSBMP" and "VLSRTF", in this order. False as soon as one step fails (the
// classes registered before it are unregistered again); the setup then ends
// with exit code 2.
bool RegisterWindowClasses(const WNDCLASSEXW& mainWindow);
// Unregisters what RegisterWindowClasses registered; nothing when it did not run.
void UnregisterWindowClasses();

}  // namespace vel
