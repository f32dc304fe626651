#pragma once
// What the built-in dialogs do alike when they open.
#include <windows.h>

namespace vel {

// Centres the dialog on its owner, captions it with the setup title and its
// standard buttons in the run's language.
void PrepareBuiltinDialog(HWND dialog, UINT buttonStyle);

}  // namespace vel
