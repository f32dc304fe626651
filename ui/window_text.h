#pragma once
// Small operations on controls that the pages share.
#include <windows.h>
#include <commctrl.h>

namespace vel {

// Sets the text only when it differs from the current one (at most 1024
// characters compared; null is the empty text), so that an unchanged text
// neither flickers nor notifies. True when it was set.
bool SetWindowTextIfChanged(HWND window, const wchar_t* text);

// The first item, depth first from the root, whose item parameter is param;
// null when none has it.
HTREEITEM FindTreeItemByParam(HWND tree, LPARAM param);

}  // namespace vel
