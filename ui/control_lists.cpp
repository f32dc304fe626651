// Combo boxes ("c005") and list boxes ("c006"): their items come from the
// style entry, a selected item stores its value (the record's value list
// entry at the item's index, else the item's text) into the bound symbol,
// and the symbol selects the item of its value. The two types differ only in
// their window messages.
#include <string>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/string_compare.h"
#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"
#include "ui/control_types.h"
#include "ui/dialog_messages.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr size_t kItemCells = 4097;  // an item text: 4096 characters and the terminator
constexpr size_t kComboTextCells = 131073;
// Being negative, it can't be taken for an index into the value list, so OnSelectionChanged stores
// the item's text.
constexpr LPARAM kAddedItem = -1;    // item data of an entry added by message

// One operation per field, so the shared functions can serve both window classes by sending the
// message from the table. The combo flag also guards what only a combo box has: its own text,
// which can differ from every item.
struct ListKind {
  bool combo;
  UINT reset, add, setData, getData, count, getSelection, setSelection, findExact, getText, getTextLength;
  WORD selectionChanged;
};
constexpr ListKind kComboKind{true, CB_RESETCONTENT, CB_ADDSTRING, CB_SETITEMDATA, CB_GETITEMDATA, CB_GETCOUNT,
                              CB_GETCURSEL, CB_SETCURSEL, CB_FINDSTRINGEXACT, CB_GETLBTEXT, CB_GETLBTEXTLEN,
                              CBN_SELCHANGE};
constexpr ListKind kListKind{false, LB_RESETCONTENT, LB_ADDSTRING, LB_SETITEMDATA, LB_GETITEMDATA, LB_GETCOUNT,
                             LB_GETCURSEL, LB_SETCURSEL, LB_FINDSTRINGEXACT, LB_GETTEXT, LB_GETTEXTLEN,
                             LBN_SELCHANGE};

const std::vector<std::wstring>& Values(const ControlContext& control) {
  return control.typeTag == rec::c005::kTag ? Get(*control.record, rec::c005::Values)
                                            : Get(*control.record, rec::c006::Values);
}

void AddItem(HWND window, const ListKind& kind, const wchar_t* text, LPARAM data) {
  // A sorted box may insert the item anywhere, so the data goes to the index the box returns. A
  // negative index is an error, and then there is no item to set data on.
  const LRESULT index = SendMessageW(window, kind.add, 0, reinterpret_cast<LPARAM>(text));
  if (index >= 0) SendMessageW(window, kind.setData, static_cast<WPARAM>(index), data);
}

std::wstring ItemText(HWND window, const ListKind& kind, LRESULT index) {
  const LRESULT length = SendMessageW(window, kind.getTextLength, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  // The reported length leaves out the terminator that the box writes as well, hence one cell
  // more; the resize below takes it off again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(window, kind.getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

// Searches by item data, not by position, because a sorted box does not keep the order in which
// the items were added. Returns the first match, or -1.
LRESULT FindItemByData(HWND window, const ListKind& kind, LPARAM data) {
  const LRESULT count = SendMessageW(window, kind.count, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(window, kind.getData, static_cast<WPARAM>(i), 0) == data) return i;
  return -1;
}

// Selects the item of the value: by the value list, else by the item text;
// nothing matching clears the selection and a combo box shows the value.
void Select(ControlContext& control, const ListKind& kind, const wchar_t* value) {
  const std::vector<std::wstring>& values = Values(control);
  LRESULT item = -1;
  // Example: with the values "de" and "en", the value "EN" matches index 1, and the item whose
  // data is 1 is selected wherever it stands. If no item carries that index, the search goes on
  // with the next equal value.
  for (size_t i = 0; i < values.size() && item < 0; ++i)
    if (EqualIgnoreCase(values[i], value)) item = FindItemByData(control.window, kind, static_cast<LPARAM>(i));
  // The start index -1 makes the box search from its first item.
  if (item < 0) item = SendMessageW(control.window, kind.findExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value));
  // An index of -1 takes the selection away.
  SendMessageW(control.window, kind.setSelection, static_cast<WPARAM>(item < 0 ? -1 : item), 0);
  if (item < 0 && kind.combo) {
    // An edit change reported while the text is set must not be stored as if the user had typed
    // it; OnCommand checks this counter.
    ++control.reentrancy;
    SetWindowTextW(control.window, value);
    --control.reentrancy;
  }
}

void OnSelectionChanged(ControlContext& control, const ListKind& kind) {
  const LRESULT item = SendMessageW(control.window, kind.getSelection, 0, 0);
  // Without a selected item the symbol keeps its value.
  if (item < 0) return;
  const LRESULT data = SendMessageW(control.window, kind.getData, static_cast<WPARAM>(item), 0);
  const std::vector<std::wstring>& values = Values(control);
  // Example: with two values, data 1 stores the second value, while data 2 or kAddedItem stores
  // the item's text. The sign is checked before the cast, which would turn -1 into a huge index.
  const std::wstring value = data >= 0 && static_cast<size_t>(data) < values.size()
                                 ? values[static_cast<size_t>(data)]
                                 : ItemText(control.window, kind, item);
  StoreControlValue(control, value.c_str(), kEventSelectionChanged);
}

void Fill(ControlContext& control, const ListKind& kind, const ControlStyleEntry& entry) {
  // Emptying the box first lets a new style entry replace the old items instead of adding to them.
  SendMessageW(control.window, kind.reset, 0, 0);
  LPARAM index = 0;
  for (const std::wstring& item : StyleEntryItems(entry)) {
    wchar_t text[kItemCells];
    ExpandText(*control.db, item.c_str(), text, text + kItemCells - 1);
    // The data is the item's place in the style entry, which pairs it with the value at the same
    // index. It counts on even when the box refuses an item, so the later ones keep their values.
    AddItem(control.window, kind, text, index++);
  }
  // The symbol was shown before there were items to select.
  if (!control.bound) return;
  const std::wstring value = ExpandedSymbol(*control.db, control.bound);
  // Select raises the counter itself for a combo box; being a count and not a flag, it nests and
  // returns to its former level.
  ++control.reentrancy;
  Select(control, kind, value.c_str());
  --control.reentrancy;
}

bool OnCommand(ControlContext& control, const ListKind& kind, WORD code) {
  if (code == kind.selectionChanged) {
    OnSelectionChanged(control, kind);
    return true;
  }
  // The check for the combo box is needed: CBN_EDITCHANGE has the same number, 5, as
  // LBN_KILLFOCUS, so a list box losing the focus would otherwise be taken for typed text.
  if (kind.combo && code == CBN_EDITCHANGE) {
    if (control.reentrancy == 0) {
      const std::wstring text = ReadWindowText(control.window, kComboTextCells);
      StoreControlValue(control, text.c_str(), kEventTextChanged);
    }
    // Consumed even when the counter kept the text from being stored.
    return true;
  }
  return false;
}

bool ListMessage(ControlContext& control, const ListKind& kind, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT* result) {
  // Only kMsgSelectEntry and kMsgAddEntry carry a text here; for the other messages the pointer
  // must not be read.
  const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
  switch (message) {
    case kMsgStyleEntry:
      if (const ControlStyleEntry* entry =
              MatchingStyleEntry(control, reinterpret_cast<const ControlStyleEntry*>(lParam)))
        Fill(control, kind, *entry);
      return false;
    case kMsgForwardCommand:
      if (!OnCommand(control, kind, HIWORD(wParam))) return false;
      *result = 1;
      return true;
    case kMsgSelectEntry:
      Select(control, kind, text ? text : L"");
      // Windows sends no selection notification for a selection set by message, so the value is
      // stored by a direct call.
      OnSelectionChanged(control, kind);
      *result = 1;
      return true;
    case kMsgAddEntry:
      // An empty or null text adds nothing, yet the message is answered as handled.
      if (text && *text) AddItem(control.window, kind, text, kAddedItem);
      *result = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ComboBoxMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ListMessage(control, kComboKind, message, wParam, lParam, result);
}
// Only changes what the window shows; the value is not stored back into the symbol from here.
void ComboBoxUpdate(ControlContext& control, const wchar_t* value) { Select(control, kComboKind, value); }

bool ListBoxMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ListMessage(control, kListKind, message, wParam, lParam, result);
}
void ListBoxUpdate(ControlContext& control, const wchar_t* value) { Select(control, kListKind, value); }

}  // namespace vel
