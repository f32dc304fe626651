#pragma once
// The layout of a dialog template as the resource container stores it (type
// 5): a DLGTEMPLATEEX (version 1, signature 0xFFFF) or a plain DLGTEMPLATE,
// each followed by its items. The bytes come from the package and the dialog
// manager reads them in place, trusting every count and terminator: a
// template is checked against its block before it is handed over.
#include <cstdint>

namespace vel {

// The dialog style bits that put a font entry after the title (the system's
// DS_SETFONT and DS_SHELLFONT).
inline constexpr uint32_t kDialogStyleSetFont = 0x40;
inline constexpr uint32_t kDialogStyleShellFont = 0x48;

// True when the whole template lies inside the block: the fixed header; the
// menu, class and title (an ordinal or a string terminated inside the block);
// the font entry when DS_SETFONT or DS_SHELLFONT is set; exactly the counted
// items, each starting on a DWORD boundary of the template, with its class,
// title and creation data inside the block; and nothing after the last item
// but its alignment padding. A signature of 0xFFFF with a version other than
// 1 is refused (neither form).
bool CheckDialogTemplate(const uint8_t* data, uint32_t size);

}  // namespace vel
