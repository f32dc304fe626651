#pragma once
// The standard control types "c002" to "c017": the table of their handlers
// that the generic control layer uses, and the private messages some of them
// understand besides the dialog engine's.
#include <windows.h>

#include <span>

#include "ui/control_binding.h"

namespace vel {

// lParam a text: select the entry whose value or text it is (lists, combo
// boxes, check boxes, radio groups).
inline constexpr UINT kMsgSelectEntry = 0x8080;
// lParam a text: add it as an entry (lists, combo boxes).
inline constexpr UINT kMsgAddEntry = 0x8081;

// Every standard type with its handlers and, for the banner and the
// rich-text viewer, the engine's window class it needs.
std::span<const ControlTypeHandlers> StandardControlTypes();

// Makes the standard types the ones that AttachControl binds.
void UseStandardControlTypes();

}  // namespace vel
