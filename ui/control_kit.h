#pragma once
// What several control types share: firing events on their page, the images
// of buttons, the value list and style entry of a record, and the link of
// check boxes and radio buttons to a component ("option") of the product.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/control_binding.h"
#include "ui/control_styles.h"

namespace vel {

// The page the control is on (its parent).
HWND ControlPage(const ControlContext& control);

// Fires event on the control's page: the page's answer (-1: no sequence).
// The control may be gone afterwards (the sequence may close the page).
LRESULT FireEvent(HWND window, uint32_t event, LPARAM parameter1 = 0, LPARAM parameter2 = 0);

// A button with BS_BITMAP or BS_ICON takes its image from its window text.
void ApplyButtonImage(HWND button);

// The style entry the page attached to the control when its type tag is the
// control's own; null otherwise (an entry of another type is ignored).
const ControlStyleEntry* MatchingStyleEntry(const ControlContext& control, const ControlStyleEntry* entry);

// The item texts of a list or combo box entry: a u16 count, then that many
// NUL-terminated UTF-16 texts. Texts that run past the data are left out.
std::vector<std::wstring> StyleEntryItems(const ControlStyleEntry& entry);

// The window's text, up to cells - 1 characters.
std::wstring ReadWindowText(HWND window, size_t cells);

// ---- Components shown by check boxes and radio buttons ----------------------

// The component the record's option field names; null when it names none.
Record* ControlOption(const ControlContext& control);
// States 0/1 disabled and unchecked, 2 enabled and unchecked, 3 enabled and
// checked, 4 disabled and checked.
void ShowOptionState(HWND button, int32_t state);
// The selection request for a check state: 4 checked, 3 unchecked, 7 third.
int32_t RequestForCheck(LRESULT check);
// Sends the request for the button's check state under the re-entrancy
// counter; a refused request, or a component in a state the user cannot
// change (0, 1, 4), shows the component's state again.
void RequestOptionForCheck(ControlContext& control, Record& option);

// For the types with an option: registers the control for option changes
// once all controls are attached and shows its state; follows later changes;
// unregisters on WM_DESTROY. True when the message was consumed.
bool OptionMessage(ControlContext& control, UINT message, LPARAM lParam, LRESULT* result);

// What check boxes and radio buttons share: the option messages above, the
// image from the window text (freed with the button), and a click, whose
// answer onClicked gives. True when the message was consumed.
bool ChoiceButtonMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                         LRESULT (*onClicked)(ControlContext& control));

}  // namespace vel
