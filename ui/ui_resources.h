#pragma once
// What every dialog of the run shares, made once by the user-interface
// start-up and released at shutdown: the theme library's SetWindowTheme (only
// when the application is themed), the hollow stock brush, the fonts of
// resource type 65 (created for the UI language at the screen's resolution)
// and the solid brushes of the style tables' RGB colours, cached by colour.
#include <windows.h>

#include <cstdint>

namespace vel {

// The font numbers of the shipped style tables lie in 1 .. kFontSlots - 1.
inline constexpr uint32_t kFontSlots = 256;

// Once per run (later calls answer true until ReleaseUserInterface): the
// theme library, the hollow brush, then every font record 1 .. 255 of the
// container. A font record that cannot be loaded or made traces 0x70033
// "%u|%u|0x%04X|%p|%lu" (type, id, language, module, error) and its number
// stays unset. False only when the container holds font records and none of
// them could be made.
bool InitUserInterface();
// Deletes the fonts and the cached brushes and forgets the theme library.
void ReleaseUserInterface();
bool UserInterfaceStarted();

// The font of a number, null when it is unset (0 keeps the template font).
HFONT UiFont(uint32_t number);
// The number of font slots a style entry may name (the highest loaded + 1).
uint32_t UiFontCount();

// The brush of a style colour (bit 31: a system colour index in the low 16
// bits; otherwise 0x00BBGGRR): the system colour brush, or a solid brush made
// once per colour and kept until shutdown.
HBRUSH StyleColourBrush(uint32_t colour);
// The COLORREF of a style colour.
COLORREF StyleColour(uint32_t colour);
HBRUSH HollowBrush();

// SetWindowTheme(window, "", "") when the theme library offers it (themed
// applications only); false when it does not.
bool DrawWithoutTheme(HWND window);

}  // namespace vel
