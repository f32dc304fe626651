// The option tree on a real page: which components it lists and how, what
// selecting an item publishes, toggling by the space key and by a click on
// the image, cut items, and following the components' changes.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/component_records.h"
#include "engine/selection_state.h"
#include "tests/ui/control_types_support.h"

namespace vel::testing {
namespace {

constexpr int kTreeId = 400;

class OptionTreeTest : public ControlPageTest {
 protected:
  void SetUp() override {
    ControlPageTest::SetUp();
    // The five symbols that the tree publishes for the selected item.
    for (uint32_t number : {514u, 515u, 516u, 517u, 518u}) CreateSymbol(db(), number, SymbolNames(number), L"");
    // The only option here given a changeable folder; the tests see this as "1" in symbol 514 when
    // it is selected.
    apps_ = Option(L"Apps", kStateSelected, kComponentUserOption | kComponentFolderChangeable);
    // With Suffix set to DIR the folder expands to APPDIR, which symbol 517 has to show instead of
    // the raw text.
    Set(*apps_, rec::cmp9::Folder, std::wstring(L"APP<Suffix>"));
    Symbol(L"Suffix", L"DIR");
    editor_ = Option(L"Editor", kStateSelected);
    viewer_ = Option(L"Viewer", kStateNotSelected);
    extras_ = Option(L"Extras", kStateNotSelected);
    // These two must not be listed: one has no user option flag, the other is in the state
    // kStateNotAvailable.
    Record* hidden = Option(L"Internal", kStateSelected, 0);
    Record* unavailable = Option(L"Unavailable", kStateNotAvailable);
    // The order counts: Editor is expected as the first child of Apps.
    Child(*apps_, *editor_);
    Child(*apps_, *viewer_);
    Product({apps_, extras_, hidden, unavailable});
    // Ten images, as the run's state image list has.
    images_ = ImageList_Create(16, 16, ILC_COLOR24, 10, 0);
    // Gives the list its ten images without drawing them; the tests look only at image indexes.
    ImageList_SetImageCount(images_, 10);
    UiDisplay().stateImages = images_;
    UsePage({Classed(kTreeId, WC_TREEVIEWW, WS_BORDER | TVS_HASLINES | TVS_SHOWSELALWAYS, 10, 200, 100)});
    Control(*page_, rec::c008::kTag, kTreeId);
    // Both events are recorded before Open, because opening the page already selects the first
    // item and raises the first of them.
    Recorded(kTreeId, kEventSelectionChanged, L"Selected");
    Recorded(kTreeId, kEventValueStored, L"Toggled");
    Open();
    tree_ = ItemWindow(kTreeId);
  }
  static const wchar_t* SymbolNames(uint32_t number) {
    switch (number) {
      case 514: return L"VlsFeatureBrowsable";
      case 515: return L"VlsFeatureDescription";
      case 516: return L"VlsFeatureDisplayName";
      case 517: return L"VlsFeatureFolderAlias";
      default: return L"VlsFeatureSize";
    }
  }

  // Each item carries its record's address as its parameter, so items are found by record and not
  // by their text.
  HTREEITEM ItemOf(const Record* option) const { return FindTreeItemByParam(tree_, reinterpret_cast<LPARAM>(option)); }
  // The index stands for the option's state; the tests expect 1 for not selected, 2 for selected
  // and 4 for fixed.
  int Image(const Record* option) const {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_IMAGE;
    item.hItem = ItemOf(option);
    TreeView_GetItem(tree_, &item);
    return item.iImage;
  }
  bool Cut(const Record* option) const { return TreeView_GetItemState(tree_, ItemOf(option), TVIS_CUT) & TVIS_CUT; }
  std::wstring Text(HTREEITEM item) const {
    wchar_t text[64] = {};
    TVITEMW data{};
    data.mask = TVIF_HANDLE | TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 64;
    TreeView_GetItem(tree_, &data);
    return text;
  }
  // The key goes to the tree and acts on the selected item, so the item is selected first. That
  // selection publishes its symbols and raises its own event before the toggle does.
  void Space(const Record* option) {
    TreeView_SelectItem(tree_, ItemOf(option));
    SendMessageW(tree_, WM_KEYDOWN, VK_SPACE, 0);
  }
  // A press of a mouse button on the item's image, as the mouse gives it
  // (down is WM_LBUTTONDOWN, WM_RBUTTONDOWN or a double click).
  void ClickImage(const Record* option, UINT down = WM_LBUTTONDOWN) {
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
    RECT text{};
    HTREEITEM item = ItemOf(option);
    std::memcpy(&text, &item, sizeof(item));
    // TRUE asks for the rectangle of the text alone, so the image lies to the left of it.
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
    const int y = (text.top + text.bottom) / 2;
    // Walks left from the text one pixel at a time until the hit test reports the image, so
    // neither the indentation nor the image width has to be known here.
    for (int x = text.left - 1; x >= 0; --x) {
      TVHITTESTINFO hit{{x, y}};
      if (TreeView_HitTest(tree_, &hit) && (hit.flags & TVHT_ONITEMICON)) {
        // The tree follows a press until the button goes up: that is queued first.
        const bool right = down == WM_RBUTTONDOWN || down == WM_RBUTTONDBLCLK;
        PostMessageW(tree_, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        SendMessageW(tree_, down, right ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(x, y));
        PumpPending();
        return;
      }
    }
    ADD_FAILURE() << "no image left of the text";
  }
  uint64_t InstallBytes(Record* option) { return ComponentLinks(*option).InstallBytes; }

  Record *apps_ = nullptr, *editor_ = nullptr, *viewer_ = nullptr, *extras_ = nullptr;
  HWND tree_ = nullptr;
};

TEST_F(OptionTreeTest, ListsTheShownOptionsWithTheirStatesAndPublishesTheFirst) {
  HTREEITEM root = TreeView_GetRoot(tree_);
  EXPECT_EQ(Text(root), L"Title Apps");
  EXPECT_EQ(Text(TreeView_GetNextSibling(tree_, root)), L"Title Extras");
  EXPECT_EQ(TreeView_GetNextSibling(tree_, TreeView_GetNextSibling(tree_, root)), nullptr)
      << "neither a component that is no user option nor one in state 0 is listed";
  EXPECT_EQ(Text(TreeView_GetChild(tree_, root)), L"Title Editor");
  EXPECT_TRUE(TreeView_GetItemState(tree_, root, TVIS_EXPANDED) & TVIS_EXPANDED);
  // Apps is selected and Viewer is not, which gives images 2 and 1.
  EXPECT_EQ(Image(apps_), 2);
  EXPECT_EQ(Image(viewer_), 1);
  EXPECT_FALSE(Cut(editor_));

  EXPECT_EQ(TreeView_GetSelection(tree_), root);
  EXPECT_EQ(SymbolText(516), L"Title Apps");
  EXPECT_EQ(SymbolText(515), L"About Apps");
  EXPECT_EQ(SymbolText(517), L"APPDIR") << "the folder's symbol name, expanded";
  EXPECT_EQ(SymbolText(514), L"1");
  EXPECT_EQ(SymbolText(518), std::to_wstring(InstallBytes(apps_)));
  // Opening the page raises exactly one selection event, and by then symbol 516 already holds the
  // title.
  EXPECT_EQ(events_, std::vector<std::wstring>{L"Selected:516=Title Apps"});
  ASSERT_EQ(optionListeners_.size(), 1u);
}

TEST_F(OptionTreeTest, SpaceAndAClickOnTheImageToggleCutItemsDoNot) {
  // Drops the event from opening the page, so that the list below holds only what this step
  // raised.
  events_.clear();
  Space(extras_);
  EXPECT_EQ(SymbolText(514), L"0") << "Extras has no changeable folder";
  EXPECT_EQ(Get(*extras_, rec::cmp9::Selection), kStateSelected);
  EXPECT_EQ(Image(extras_), 2);
  EXPECT_EQ(SymbolText(518), std::to_wstring(InstallBytes(extras_)));
  // One event each, the selection before the toggle.
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"Selected:516=Title Extras", L"Toggled:516=Title Extras"}));

  ClickImage(apps_);
  EXPECT_EQ(Get(*apps_, rec::cmp9::Selection), kStateNotSelected);
  EXPECT_EQ(Image(apps_), 1);
  EXPECT_TRUE(Cut(editor_)) << "the children of a deselected option are cut";
  EXPECT_TRUE(Cut(viewer_));

  // Viewer is already deselected, so a toggle that got through would show as kStateSelected.
  Space(viewer_);
  EXPECT_EQ(Get(*viewer_, rec::cmp9::Selection), kStateNotSelected) << "a cut item is not toggled";
  // The second click selects Apps again, which lifts the cut from its children.
  ClickImage(apps_);
  EXPECT_FALSE(Cut(viewer_));
}

TEST_F(OptionTreeTest, RightPressAndDoubleClickOnTheImageToggleToo) {
  const UINT presses[] = {WM_RBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  // Extras starts deselected, so the three presses have to leave it selected, deselected and
  // selected again. A double click that toggled twice would break the pattern.
  int32_t expected = kStateNotSelected;
  for (UINT press : presses) {
    ClickImage(extras_, press);
    expected = expected == kStateSelected ? kStateNotSelected : kStateSelected;
    EXPECT_EQ(Get(*extras_, rec::cmp9::Selection), expected) << "message 0x" << std::hex << press;
  }
  // Presses on the image of Extras leave Apps expanded, as it was when the page opened.
  EXPECT_TRUE(TreeView_GetItemState(tree_, ItemOf(apps_), TVIS_EXPANDED) & TVIS_EXPANDED);
}

// A database is outside input: a chain of options nested far deeper than
// any product needs is listed down to a limit, without exhausting the stack.
TEST_F(ControlPageTest, DeeplyNestedOptionsAreListedToALimit) {
  std::vector<Record*> chain{Option(L"Level0", kStateSelected)};
  // Each option becomes the only child of the one before, so the chain is 5000 levels deep.
  for (int i = 1; i < 5000; ++i) {
    chain.push_back(Option((L"Level" + std::to_wstring(i)).c_str(), kStateSelected));
    Child(*chain[i - 1], *chain[i]);
  }
  Product({chain[0]});
  UsePage({Classed(kTreeId, WC_TREEVIEWW, WS_BORDER, 10, 200, 100)});
  Control(*page_, rec::c008::kTag, kTreeId);
  Open();
  HWND tree = ItemWindow(kTreeId);
  int depth = 0;
  // With a single child per level, following the first child down counts the levels: 64 items out
  // of 5000 records.
  for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetChild(tree, item)) ++depth;
  EXPECT_EQ(depth, 64);
  // Changes must still reach a tree that was cut off at the limit: deselecting the top option cuts
  // the item below it.
  ASSERT_TRUE(SetComponentSelection(db(), *chain[0], kSelectDeselect, nullptr));
  EXPECT_TRUE(TreeView_GetItemState(tree, TreeView_GetChild(tree, TreeView_GetRoot(tree)), TVIS_CUT) & TVIS_CUT);
}

TEST_F(OptionTreeTest, FollowsComponentChangesAndLeavesTheListenersWhenDestroyed) {
  // The change is made in the engine and not through the tree, so the new image can only come from
  // the listener.
  ASSERT_TRUE(SetComponentSelection(db(), *viewer_, kSelectSelect, nullptr));
  EXPECT_EQ(Image(viewer_), 2);
  ASSERT_TRUE(SetComponentSelection(db(), *apps_, kSelectFixed, nullptr));
  EXPECT_EQ(Image(apps_), 4);
  // Written straight into the record; the notification on the next line is what makes the tree
  // look at it again.
  Set(*editor_, rec::cmp9::Selection, kStateNotSelected);
  NotifyOptionChanged(nullptr, nullptr);
  EXPECT_EQ(Image(editor_), 1) << "null: every item is refreshed";
  // Apps has been the selected item since the page opened, as nothing in this test moves the
  // selection.
  EXPECT_EQ(SymbolText(518), std::to_wstring(InstallBytes(apps_))) << "the selected item's size again";
  // A listener left behind would be called for a tree that no longer exists.
  DestroyWindow(window_);
  EXPECT_TRUE(optionListeners_.empty());
}

}  // namespace
}  // namespace vel::testing
