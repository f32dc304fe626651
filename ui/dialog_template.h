#pragma once
// Dialogs made from the templates of the resource container (type 5, in the
// UI language with both fallbacks): wizard pages and the built-in dialogs.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace vel {

// Layout options: how the template's WS_EX_LAYOUTRTL is set.
enum DialogLayout : uint32_t {
  kLayoutByLanguage = 0x1,  // mirrored when the run's language reads right to left
  kLayoutMirror = 0x2,      // always mirrored
  kLayoutNoMirror = 0x4,    // never mirrored
};

// Applies the layout option to a copy of a template: the extended style is
// the second dword of a DLGTEMPLATE, the third of a DLGTEMPLATEEX (signature
// 0xFFFF). False when the copy is too short to hold it.
bool ApplyDialogLayout(std::vector<uint8_t>& dialogTemplate, uint32_t layout, bool rightToLeft);

// Creates the dialog of id: modeless (the window, null on failure) or modal
// (the dialog's result, -1 on failure). A null owner means the default owner
// (the top modeless dialog, else the main window). Failures, a missing
// template included, trace 0x70034 (modeless) or 0x70035 (modal).
HWND CreateModelessFromResource(uint16_t dialogId, DLGPROC procedure, uint32_t layout, HWND owner, LPARAM context);
INT_PTR RunModalFromResource(uint16_t dialogId, DLGPROC procedure, uint32_t layout, HWND owner, LPARAM context);

}  // namespace vel
