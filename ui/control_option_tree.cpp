// The option tree ("c008"): the product's user options with their selection
// states as images. Selecting an item publishes its name, description,
// folder and size in symbols 514 to 518; the space key or a click on an
// item's image toggles it; the tree follows every change of the components.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "containers/localized_text.h"
#include "containers/object_store_fields.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/component_records.h"
#include "engine/component_tree.h"
#include "engine/selection_state.h"
#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"
#include "ui/dialog_messages.h"
#include "ui/display_facts.h"
#include "ui/window_text.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

enum FeatureSymbols : uint32_t {
  kFeatureBrowsable = 514,
  kFeatureDescription = 515,
  kFeatureDisplayName = 516,
  kFeatureFolderAlias = 517,
  kFeatureSize = 518,
};

// The image of each state 0 to 4: ordinary options, exclusive ones.
constexpr int kStateImages[2][5] = {{0, 0, 1, 2, 4}, {5, 5, 6, 7, 9}};

int32_t StateOf(const Record& option) { return Get(option, rec::cmp9::Selection); }

int StateImage(const Record& option) {
  const int32_t state = StateOf(option);
  const bool exclusive = (Get(option, rec::cmp9::ComponentFlags) & kComponentExclusive) != 0;
  // A state outside 0 to 4 uses column 0. Example: an exclusive option in state 3 gets image 7, an
  // ordinary one in state 9 gets image 0.
  return kStateImages[exclusive ? 1 : 0][state < 0 || state > 4 ? 0 : state];
}

// Decides only whether Fill lists an option. One that becomes unavailable later keeps its item,
// which RefreshItem then shows as cut.
bool IsShown(const Record& option) {
  return (Get(option, rec::cmp9::ComponentFlags) & kComponentUserOption) && StateOf(option) != kStateNotAvailable;
}

std::wstring Localized(SetupDatabase& db, const LocalizedText& text) {
  return ExpandToString(db, LocalizedTextFor(text, RunLanguage()));
}

// The item data is the address of the database's own record, so the components must stay where
// they are as long as the tree has items. Null for a null item or a failed query.
Record* ItemOption(HWND tree, HTREEITEM item) {
  TVITEMW data{};
  data.mask = TVIF_PARAM | TVIF_HANDLE;
  data.hItem = item;
  return item && TreeView_GetItem(tree, &data) ? reinterpret_cast<Record*>(data.lParam) : nullptr;
}

// The cut state marks an option that can't be toggled at present, for example because its parent
// is not selected.
bool IsCut(HWND tree, HTREEITEM item) { return (TreeView_GetItemState(tree, item, TVIS_CUT) & TVIS_CUT) != 0; }

// Options nested deeper than this are not listed: the filling and every
// refresh recurse once per level, and a database is outside input.
constexpr int kTreeDepthLimit = 64;

void Fill(ControlContext& control, const PtrList<Record>& options, HTREEITEM parent, bool parentSelected, int depth) {
  // The top level has depth 0, so levels 0 to 63 are listed.
  if (depth >= kTreeDepthLimit) return;
  for (Record* option : options) {
    // Its children are skipped with it, since they would have no item to hang under.
    if (!IsShown(*option)) continue;
    // Not const because pszText wants a writable pointer. The tree copies the text, so the string
    // may end with this round of the loop.
    std::wstring name = Localized(*control.db, Get(*option, rec::cmp9::Title));
    const ComponentRuntime* links = FindComponentLinks(*option);
    const bool hasChildren = links && links->ChildList.Count() > 0;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    insert.item.pszText = name.data();
    insert.item.lParam = reinterpret_cast<LPARAM>(option);
    insert.item.iImage = insert.item.iSelectedImage = StateImage(*option);
    insert.item.stateMask = TVIS_CUT;
    insert.item.state = parentSelected ? 0 : TVIS_CUT;
    HTREEITEM item = TreeView_InsertItem(control.window, &insert);
    if (!item || !hasChildren) continue;
    // States 3 and 4 count as selected; under a parent in any lower state the children are
    // inserted cut.
    Fill(control, links->ChildList, item, StateOf(*option) >= kStateSelected, depth + 1);
    // Comes after the children are inserted, as an item without children can't be expanded.
    TreeView_Expand(control.window, item, TVE_EXPAND);
  }
}

// Image and cut state of item and, below it, of its children.
void RefreshItem(HWND tree, HTREEITEM item, bool parentSelected) {
  Record* option = ItemOption(tree, item);
  if (!option) return;
  TVITEMW data{};
  data.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  data.hItem = item;
  data.iImage = data.iSelectedImage = StateImage(*option);
  data.stateMask = TVIS_CUT;
  // Example: an option in state 3 below a parent in state 2 is cut although it is selected itself.
  data.state = !parentSelected || StateOf(*option) == kStateNotAvailable ? TVIS_CUT : 0;
  TreeView_SetItem(tree, &data);
  // Children depend on their direct parent's state alone, so it is worked out anew on each level.
  const bool selected = StateOf(*option) >= kStateSelected;
  for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
    RefreshItem(tree, child, selected);
}

void RefreshAll(HWND tree) {
  for (HTREEITEM root = TreeView_GetRoot(tree); root; root = TreeView_GetNextSibling(tree, root))
    RefreshItem(tree, root, true);
}

void RefreshOption(HWND tree, Record* option) {
  // A notice without a record means that any option may have changed.
  if (!option) return RefreshAll(tree);
  HTREEITEM item = FindTreeItemByParam(tree, reinterpret_cast<LPARAM>(option));
  // The changed component may have no item here, because Fill left it out.
  if (!item) return;
  Record* parent = ItemOption(tree, TreeView_GetParent(tree, item));
  // A top-level item has no parent item; it counts as being under a selected parent, as in Fill.
  RefreshItem(tree, item, !parent || StateOf(*parent) >= kStateSelected);
}

void PublishSize(ControlContext& control) {
  // Reads the tree's current selection and not the option that changed, because the symbol
  // describes the selected item, whose size may change along with another option.
  Record* option = ItemOption(control.window, TreeView_GetSelection(control.window));
  if (!option) return;
  const ComponentRuntime* links = FindComponentLinks(*option);
  SetSymbolUnsigned64(*control.db, kFeatureSize, links ? links->InstallBytes : 0);
}

// Runs after the tree has moved its selection, which PublishSize relies on. The symbols are all
// set before the event is fired, so that the page's sequence finds the values of the new item.
void OnSelected(ControlContext& control, Record* option) {
  if (!option) return;
  SetupDatabase& db = *control.db;
  const std::wstring name = Localized(db, Get(*option, rec::cmp9::Title));
  const std::wstring alias = ExpandToString(db, Get(*option, rec::cmp9::Folder));
  SetSymbolValue(db, kFeatureDisplayName, name);
  SetSymbolValue(db, kFeatureDescription, Localized(db, Get(*option, rec::cmp9::Description)));
  SetSymbolValue(db, kFeatureFolderAlias, alias);
  // An option without a folder text is not browsable, even if its folder could be changed.
  SetSymbolValue(db, kFeatureBrowsable, ComponentFolderChangeable(db, *option) && !alias.empty() ? L"1" : L"0");
  PublishSize(control);
  // Stays last, because the sequence may close the page and take the control with it. The name is
  // a local string, so the pointer holds for the whole call.
  FireEvent(control.window, kEventSelectionChanged, kFeatureDisplayName, reinterpret_cast<LPARAM>(name.c_str()));
}

// True when item was toggled.
bool Toggle(ControlContext& control, HTREEITEM item) {
  Record* option = ItemOption(control.window, item);
  // Also ends here for a null item, which is what ImageAt gives for a click beside the images.
  if (!option || IsCut(control.window, item)) return false;
  ++control.reentrancy;
  const bool accepted = SetComponentSelection(*control.db, *option, kSelectToggle, control.window);
  --control.reentrancy;
  // A refused request fires no event and leaves the symbols as they are.
  if (!accepted) return false;
  // Exclusive siblings and children change with it: the whole tree is redrawn.
  RefreshAll(control.window);
  PublishSize(control);
  const std::wstring name = Localized(*control.db, Get(*option, rec::cmp9::Title));
  // The control must not be used after this call, since the event may close the page; callers have
  // to allow for that too.
  FireEvent(control.window, kEventValueStored, kFeatureDisplayName, reinterpret_cast<LPARAM>(name.c_str()));
  return true;
}

HTREEITEM ImageAt(HWND tree, LPARAM position) {
  TVHITTESTINFO hit{};
  // The casts to short keep the sign: 0xFFFF is -1, a point just outside the client area, and not
  // 65535.
  hit.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  HTREEITEM item = TreeView_HitTest(tree, &hit);
  // A hit on the label or the expand button gives null, so such clicks keep their usual effect.
  return item && (hit.flags & TVHT_ONITEMICON) ? item : nullptr;
}

void OnAllAttached(ControlContext& control) {
  // UiDisplay's list is only lent to the tree: a tree view does not free its normal image list
  // when it is destroyed.
  TreeView_SetImageList(control.window, UiDisplay().stateImages, TVSIL_NORMAL);
  Fill(control, control.db->components, TVI_ROOT, true, 0);
  // Selecting the first item makes the tree send TVN_SELCHANGEDW, and through it OnSelected fills
  // the symbols without any action by the user.
  if (HTREEITEM first = TreeView_GetRoot(control.window)) TreeView_SelectItem(control.window, first);
  AddOptionListener(control.window);
}

bool OnNotify(ControlContext& control, const NMHDR* header) {
  if (!header || header->code != TVN_SELCHANGEDW) return false;
  // When the selection is cleared the new item carries no record, and OnSelected returns at once.
  OnSelected(control, reinterpret_cast<Record*>(reinterpret_cast<const NMTREEVIEWW*>(header)->itemNew.lParam));
  return true;
}

}  // namespace

bool OptionTreeMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case kMsgAllAttached:
      OnAllAttached(control);
      return false;
    case kMsgForwardNotify:
      if (!OnNotify(control, reinterpret_cast<const NMHDR*>(lParam))) return false;
      *result = 0;
      return true;
    case kMsgOptionChanged:
      RefreshOption(control.window, reinterpret_cast<Record*>(lParam));
      // Needed even if another component changed, as the selected option's size may depend on it.
      PublishSize(control);
      *result = 1;
      return true;
    case WM_KEYDOWN:
    case WM_CHAR:
      // One press of the space key arrives as both messages. Only WM_KEYDOWN toggles, or the
      // option would flip twice; WM_CHAR is consumed so that the tree does not use the space for
      // its search by typed text.
      if (wParam != (message == WM_KEYDOWN ? VK_SPACE : L' ')) return false;
      if (message == WM_KEYDOWN) Toggle(control, TreeView_GetSelection(control.window));
      *result = 0;
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // The handle is copied first, because control may no longer exist when Toggle returns.
      HWND window = control.window;
      Toggle(control, ImageAt(window, lParam));
      // The press still selects the item, unless the toggle's event closed the page.
      *result = 0;
      return !IsWindow(window);
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      // The second press of a quick pair arrives as a double click instead of a button-down
      // message, so it has to toggle here to count.
      if (!Toggle(control, ImageAt(control.window, lParam))) return false;
      *result = 0;  // a double click on the image does not fold the item
      return true;
    case WM_DESTROY:
      RemoveOptionListener(control.window);
      return false;
    default:
      return false;
  }
}

}  // namespace vel
