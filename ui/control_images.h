#pragma once
// The images of push buttons, radio buttons and static icons of a page: the
// window text of the template names them. Each control owns its image: a new
// one replaces (and frees) the one it had.
#include <windows.h>

#include <cstdint>

namespace vel {

// The icon id and size of a text like "64,32" (one separator character; no
// size: 0, the icon's default). False when the text does not start with a number.
bool ParseIconText(const wchar_t* text, uint16_t* id, int* size);

// A button with BS_BITMAP: its text (at most 64 characters) is a decimal
// bitmap id of the container (run's language, LR_LOADMAP3DCOLORS). False when
// the text names no bitmap that loads (the control keeps what it had).
bool ApplyButtonBitmap(HWND button);

// A button with BS_ICON or a static with SS_ICON: the icon of the text from
// module (the executable that created the dialog), square of the given size.
bool ApplyControlIcon(HWND control, HINSTANCE module);

// Takes the image off the control and frees it (when the control goes).
void ReleaseControlImage(HWND control);

}  // namespace vel
