/*
 * Carries the work that several control types share, so their own handlers keep only what differs.
 * ChoiceButtonMessage passes a message through OptionMessage first, which ties a button to a
 * component: it shows the state once all controls are attached and follows later changes.
 * RequestOptionForCheck goes the other way, turning the button's check into a selection request
 * and showing the component's real state again when that is refused. The control's reentrancy
 * counter joins the two directions: change notices that arrive during the button's own request are
 * not shown.
 */
#include "ui/control_kit.h"

#include <cstring>

#include "containers/object_store_fields.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "engine/selection_state.h"
#include "ui/control_events.h"
#include "ui/control_images.h"
#include "ui/dialog_messages.h"

namespace vel {

HWND ControlPage(const ControlContext& control) { return GetParent(control.window); }

LRESULT FireEvent(HWND window, uint32_t event, LPARAM parameter1, LPARAM parameter2) {
  // A window that is already gone gets the same answer as a page without a sequence.
  if (!IsWindow(window)) return -1;
  return FireControlEvent(window, GetParent(window), event, parameter1, parameter2);
}

void ApplyButtonImage(HWND button) {
  const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
  // With both style bits set the bitmap wins.
  if (style & BS_BITMAP) {
    ApplyButtonBitmap(button);
  } else if (style & BS_ICON) {
    // The icon is looked up in the module the page was created with, hence the parent's instance
    // handle.
    ApplyControlIcon(button, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(GetParent(button), GWLP_HINSTANCE)));
  }
}

const ControlStyleEntry* MatchingStyleEntry(const ControlContext& control, const ControlStyleEntry* entry) {
  return entry && entry->typeTag == control.typeTag ? entry : nullptr;
}

std::vector<std::wstring> StyleEntryItems(const ControlStyleEntry& entry) {
  std::vector<std::wstring> items;
  const std::span<const uint8_t> data = entry.extra;
  if (data.size() < 2) return items;
  // Put together byte by byte, low byte first, so the data needs no alignment.
  const uint16_t count = static_cast<uint16_t>(data[0] | data[1] << 8);
  size_t at = 2;
  for (uint16_t i = 0; i < count; ++i) {
    std::wstring text;
    bool ended = false;
    // Needs two bytes per unit, so an odd byte at the end is not read. Example: 02 00 41 00 00 00
    // 42 00 announces two texts; "A" is kept, and "B" is dropped because the data ends before its
    // terminator.
    while (at + 1 < data.size()) {
      const wchar_t unit = static_cast<wchar_t>(data[at] | data[at + 1] << 8);
      at += 2;
      if (unit == 0) {
        ended = true;
        break;
      }
      text.push_back(unit);
    }
    if (!ended) break;  // a text without its terminator is cut off: the data ends there
    items.push_back(std::move(text));
  }
  return items;
}

std::wstring ReadWindowText(HWND window, size_t cells) {
  std::wstring text(cells, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(cells));
  // GetWindowTextW returns the length without the terminator, and 0 on failure, which leaves an
  // empty string.
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

Record* ControlOption(const ControlContext& control) {
  const uint32_t tag = control.typeTag;
  uint64_t id = 0;
  if (tag == rec::c003::kTag) id = Get(*control.record, rec::c003::OptionRef);
  if (tag == rec::c009::kTag) id = Get(*control.record, rec::c009::OptionRef);
  // Id 0 means no component; a control of another type keeps the 0 from above and ends here too.
  return id ? FindRecord(*control.db, id, rec::cmp9::kTag) : nullptr;
}

void ShowOptionState(HWND button, int32_t state) {
  const bool checked = state == kStateSelected || state == kStateSelectedFixed;
  // A state outside 0 to 4 passes neither test and shows unchecked and disabled.
  const bool enabled = state == kStateNotSelected || state == kStateSelected;
  SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  EnableWindow(button, enabled ? TRUE : FALSE);
}

int32_t RequestForCheck(LRESULT check) {
  if (check == BST_CHECKED) return kSelectSelect;
  if (check == BST_UNCHECKED) return kSelectDeselect;
  return kSelectKeep7;
}

void RequestOptionForCheck(ControlContext& control, Record& option) {
  // States 0, 1 and 4 show disabled: a click sent by program changes nothing.
  const int32_t state = Get(option, rec::cmp9::Selection);
  if (state != kStateNotSelected && state != kStateSelected) return ShowOptionState(control.window, state);
  const int32_t request = RequestForCheck(SendMessageW(control.window, BM_GETCHECK, 0, 0));
  // While the counter is raised, OptionMessage skips the change notices for this button; other
  // buttons have their own counter and still follow.
  ++control.reentrancy;
  const bool changed = SetComponentSelection(*control.db, option, request, control.window);
  --control.reentrancy;
  // The component may refuse (an exclusive choice is not left by deselecting
  // it): the button must not show what did not happen.
  if (!changed && request != kSelectKeep7) ShowOptionState(control.window, Get(option, rec::cmp9::Selection));
}

bool OptionMessage(ControlContext& control, UINT message, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case kMsgAllAttached:
      if (Record* option = ControlOption(control)) {
        ShowOptionState(control.window, Get(*option, rec::cmp9::Selection));
        AddOptionListener(control.window);
      }
      return false;
    case kMsgOptionChanged: {
      Record* option = ControlOption(control);
      Record* changed = reinterpret_cast<Record*>(lParam);
      // A notice without a record may concern any component, so it refreshes the button as well.
      if (option && control.reentrancy == 0 && (!changed || changed == option))
        ShowOptionState(control.window, Get(*option, rec::cmp9::Selection));
      *result = 1;
      return true;
    }
    case WM_DESTROY:
      RemoveOptionListener(control.window);
      return false;
    default:
      return false;
  }
}

bool ChoiceButtonMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                         LRESULT (*onClicked)(ControlContext& control)) {
  // Both layers need WM_DESTROY: OptionMessage unregisters the control and returns false, so the
  // switch below still frees the image.
  if (OptionMessage(control, message, lParam, result)) return true;
  switch (message) {
    case kMsgAttach:
      ApplyButtonImage(control.window);
      return false;
    case WM_DESTROY:
      ReleaseControlImage(control.window);
      return false;
    case kMsgForwardCommand:
      // Other notifications, such as focus changes, are left to the caller.
      if (HIWORD(wParam) != BN_CLICKED) return false;
      *result = onClicked(control);
      return true;
    default:
      return false;
  }
}

}  // namespace vel
