// Push buttons, check boxes, radio buttons and hyperlinks on a real page:
// what a click stores into the bound symbol or asks of a component, which
// events it fires, and how the controls follow their symbol or component.
#include <gtest/gtest.h>

#include "engine/selection_state.h"
#include "tests/ui/control_types_support.h"

namespace vel::testing {
namespace {

constexpr int kBoxId = 300;
constexpr int kLinkId = 310;
constexpr int kRadioIds[] = {320, 321, 322};

// One button style with the clicks to make on it, in order. The label becomes part of the test's
// name; the longer text only describes the case.
struct CheckCase {
  const char* label;
  const char* name;
  uint32_t style;
  // After each click: the check state and the symbol's value.
  std::vector<std::pair<LRESULT, const wchar_t*>> clicks;
};

// The third state stores nothing: on the second click of Auto3State the box turns indeterminate
// and the symbol keeps the "1" of the first click. BS_3STATE and BS_CHECKBOX do not change by
// themselves when clicked, so their states here come from the code that handles the click.
const CheckCase kCheckCases[] = {
    {"Auto3State", "auto three-state cycles through all three, the third writes nothing",
     BS_AUTO3STATE,
     {{BST_CHECKED, L"1"}, {BST_INDETERMINATE, L"1"}, {BST_UNCHECKED, L"0"}, {BST_CHECKED, L"1"}}},
    {"ThreeState", "three-state set by the engine only toggles", BS_3STATE, {{BST_CHECKED, L"1"}, {BST_UNCHECKED, L"0"}, {BST_CHECKED, L"1"}}},
    {"CheckBox", "plain check box set by the engine", BS_CHECKBOX, {{BST_CHECKED, L"1"}, {BST_UNCHECKED, L"0"}}},
    {"AutoCheckBox", "automatic check box", BS_AUTOCHECKBOX, {{BST_CHECKED, L"1"}, {BST_UNCHECKED, L"0"}}},
};

class ControlButtonsTest : public ControlPageTest {
 protected:
  // Builds a page with a single box that stands for "1" when checked and "0" when unchecked. An
  // empty symbol name leaves it unbound, which the option test uses to tie it to a component
  // instead.
  Record* Box(uint32_t style, const wchar_t* symbol = L"Agreed") {
    UsePage({Item(kBoxId, builder::kClassButton, WS_TABSTOP | style, L"I agree")});
    Record* box = Control(*page_, rec::c003::kTag, kBoxId, symbol);
    Set(*box, rec::c003::CheckedValue, std::wstring(L"1"));
    Set(*box, rec::c003::UncheckedValue, std::wstring(L"0"));
    return box;
  }
};

class CheckBoxClicks : public ControlButtonsTest, public ::testing::WithParamInterface<CheckCase> {};

// Symbol, control and event handlers are all in place before Open, so the window starts from the
// symbol's "0" and the first click is already recorded.
TEST_P(CheckBoxClicks, CycleAndStoreTheirValues) {
  const CheckCase& c = GetParam();
  Symbol(L"Agreed", L"0");
  Box(c.style);
  Recorded(kBoxId, kEventValueStored, L"Stored");
  Recorded(kBoxId, kEventClicked, L"Clicked");
  Open();
  EXPECT_EQ(Check(kBoxId), BST_UNCHECKED) << "the symbol's unchecked value shows";
  for (size_t i = 0; i < c.clicks.size(); ++i) {
    // Taken before the click, because the expected events depend on whether the value changes. For
    // Auto3State the second click goes from "1" to "1" and expects only Clicked; the third goes
    // from "1" to "0" and expects "Stored:Agreed=0" followed by Clicked.
    const std::wstring before = SymbolText(L"Agreed");
    events_.clear();
    Click(kBoxId);
    EXPECT_EQ(Check(kBoxId), c.clicks[i].first) << "click " << i + 1;
    EXPECT_EQ(SymbolText(L"Agreed"), c.clicks[i].second) << "click " << i + 1;
    // Event 7 only when the symbol changed; event 4 for every click.
    std::vector<std::wstring> expected;
    if (before != c.clicks[i].second) expected.push_back(std::wstring(L"Stored:Agreed=") + c.clicks[i].second);
    expected.push_back(L"Clicked");
    EXPECT_EQ(events_, expected) << "click " << i + 1;
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the short label
// is used and not the descriptive text.
std::string StyleName(const ::testing::TestParamInfo<CheckCase>& info) { return info.param.label; }
INSTANTIATE_TEST_SUITE_P(Styles, CheckBoxClicks, ::testing::ValuesIn(kCheckCases), StyleName);

// The value "x" is neither the checked nor the unchecked one: a two-state box then shows unchecked
// and a three-state box indeterminate.
TEST_F(ControlButtonsTest, CheckBoxFollowsItsSymbolAndSelectEntryStoresTheText) {
  struct Case {
    uint32_t style;
    const wchar_t* value;
    LRESULT shown;
  } cases[] = {{BS_AUTOCHECKBOX, L"1", BST_CHECKED},     {BS_AUTOCHECKBOX, L"0", BST_UNCHECKED},
               {BS_AUTOCHECKBOX, L"x", BST_UNCHECKED},   {BS_AUTO3STATE, L"x", BST_INDETERMINATE},
               {BS_3STATE, L"1", BST_CHECKED},           {BS_AUTO3STATE, L"0", BST_UNCHECKED}};
  Symbol(L"A", L"");
  Symbol(L"B", L"");
  UsePage({Item(kBoxId, builder::kClassButton, BS_AUTOCHECKBOX, L"two", 10),
           Item(kBoxId + 1, builder::kClassButton, BS_AUTO3STATE, L"three", 30)});
  for (int i = 0; i < 2; ++i) {
    Record* box = Control(*page_, rec::c003::kTag, kBoxId + i, i ? L"B" : L"A");
    Set(*box, rec::c003::CheckedValue, std::wstring(L"1"));
    Set(*box, rec::c003::UncheckedValue, std::wstring(L"0"));
  }
  Open();
  for (const Case& c : cases) {
    // The page has just two boxes. BS_AUTOCHECKBOX picks the one bound to A, and the other styles
    // pick the three-state one bound to B.
    const bool three = c.style != BS_AUTOCHECKBOX;
    // The page is already open, so this checks that a box follows later changes of its symbol and
    // not only the value at creation.
    SetSymbolValue(db(), three ? L"B" : L"A", c.value);
    EXPECT_EQ(Check(kBoxId + (three ? 1 : 0)), c.shown) << Utf8(c.value);
  }
  // A still holds "x" from the table and its box is unchecked, so both checks below see a real
  // change.
  SendMessageW(ItemWindow(kBoxId), kMsgSelectEntry, 0, reinterpret_cast<LPARAM>(L"1"));
  EXPECT_EQ(Check(kBoxId), BST_CHECKED);
  EXPECT_EQ(SymbolText(L"A"), L"1");
}

// The box is tied to a component rather than a symbol. Changes go both ways: a new component state
// updates the check mark and the enabled state, and a click asks for a new selection.
TEST_F(ControlButtonsTest, OptionCheckBoxShowsTheComponentAndAsksToChangeIt) {
  Record* fixed = Option(L"Core", kStateSelectedFixed);
  Product({fixed});
  Box(BS_AUTOCHECKBOX, L"");
  Set(*FindRecord(db(), Get(*page_, rec::dlg::Controls)[0]), rec::c003::OptionRef, fixed->id);
  Open();
  EXPECT_EQ(Check(kBoxId), BST_CHECKED);
  EXPECT_FALSE(IsWindowEnabled(ItemWindow(kBoxId))) << "state 4: checked and disabled";
  Click(kBoxId);
  EXPECT_EQ(Get(*fixed, rec::cmp9::Selection), kStateSelectedFixed) << "a disabled box cannot be clicked";

  // Deselecting from code also ends the fixed state, which is why the box is enabled afterwards
  // and can be clicked.
  ASSERT_TRUE(SetComponentSelection(db(), *fixed, kSelectDeselect, nullptr));
  EXPECT_EQ(Check(kBoxId), BST_UNCHECKED) << "the change of the component reaches the box";
  EXPECT_TRUE(IsWindowEnabled(ItemWindow(kBoxId)));

  Click(kBoxId);
  EXPECT_EQ(Get(*fixed, rec::cmp9::Selection), kStateSelected) << "checking asks for selection (request 4)";
  Click(kBoxId);
  EXPECT_EQ(Get(*fixed, rec::cmp9::Selection), kStateNotSelected) << "unchecking asks for deselection (request 3)";

  // Exactly one listener is registered for the box; if it stayed after the window was destroyed, a
  // later component change would still be sent to it.
  ASSERT_EQ(optionListeners_.size(), 1u);
  DestroyWindow(window_);
  EXPECT_TRUE(optionListeners_.empty()) << "the box leaves the option listeners when it goes";
}

// Three buttons share one symbol and hold "1", "4" and "2" in that order, so the starting value
// "4" must check the middle one.
TEST_F(ControlButtonsTest, RadioGroupBoundToRunModeChecksTheButtonOfTheValue) {
  Symbol(L"VlsRunMode", L"4");
  const wchar_t* values[] = {L"1", L"4", L"2"};
  std::vector<builder::DialogItemSpec> items;
  for (int i = 0; i < 3; ++i)
    items.push_back(Item(kRadioIds[i], builder::kClassButton, BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0),
                         values[i], static_cast<int16_t>(10 + 16 * i)));
  items.push_back(Item(330, builder::kClassButton, WS_GROUP | BS_PUSHBUTTON, L"after", 70));
  UsePage(items);
  for (int i = 0; i < 3; ++i) {
    Record* radio = Control(*page_, rec::c009::kTag, kRadioIds[i], L"VlsRunMode");
    Set(*radio, rec::c009::Value, std::wstring(values[i]));
  }
  // Only the first button has a recorder, so the list of events after its click holds exactly one
  // entry.
  Recorded(kRadioIds[0], kEventValueStored, L"Stored");
  Open();
  EXPECT_EQ(Check(kRadioIds[0]), BST_UNCHECKED);
  EXPECT_EQ(Check(kRadioIds[1]), BST_CHECKED);
  EXPECT_EQ(Check(kRadioIds[2]), BST_UNCHECKED);

  SetSymbolValue(db(), L"VlsRunMode", L"3");
  for (int id : kRadioIds) EXPECT_EQ(Check(id), BST_UNCHECKED) << "no button holds 3";

  Click(kRadioIds[0]);
  EXPECT_EQ(SymbolText(L"VlsRunMode"), L"1");
  EXPECT_EQ(events_, std::vector<std::wstring>{L"Stored:VlsRunMode=1"});

  // The message goes to the first button, yet the value belongs to the third: the button has to
  // search its group for the match.
  SendMessageW(ItemWindow(kRadioIds[0]), kMsgSelectEntry, 0, reinterpret_cast<LPARAM>(L"2"));
  EXPECT_EQ(SymbolText(L"VlsRunMode"), L"2") << "select by text clicks the group's button of that value";
  EXPECT_EQ(Check(kRadioIds[2]), BST_CHECKED);
  EXPECT_EQ(Check(kRadioIds[0]), BST_UNCHECKED);
}

// These buttons have no symbol. Each refers to one of two exclusive children of the same group, so
// a click on the second must select its component, deselect the first and move the check mark with
// it.
TEST_F(ControlButtonsTest, RadioButtonsWithOptionsChooseAmongExclusiveComponents) {
  Record* group = Option(L"Group", kStateSelected);
  Record* first = Option(L"First", kStateSelected, kComponentUserOption | kComponentExclusive);
  Record* second = Option(L"Second", kStateNotSelected, kComponentUserOption | kComponentExclusive);
  Child(*group, *first);
  Child(*group, *second);
  Product({group});
  UsePage({Item(kRadioIds[0], builder::kClassButton, BS_AUTORADIOBUTTON | WS_GROUP, L"first", 10),
           Item(kRadioIds[1], builder::kClassButton, BS_AUTORADIOBUTTON, L"second", 26)});
  Set(*Control(*page_, rec::c009::kTag, kRadioIds[0]), rec::c009::OptionRef, first->id);
  Set(*Control(*page_, rec::c009::kTag, kRadioIds[1]), rec::c009::OptionRef, second->id);
  Open();
  EXPECT_EQ(Check(kRadioIds[0]), BST_CHECKED);
  EXPECT_EQ(Check(kRadioIds[1]), BST_UNCHECKED);
  Click(kRadioIds[1]);
  EXPECT_EQ(Get(*second, rec::cmp9::Selection), kStateSelected);
  EXPECT_EQ(Get(*first, rec::cmp9::Selection), kStateNotSelected);
  EXPECT_EQ(Check(kRadioIds[0]), BST_UNCHECKED);
  EXPECT_EQ(Check(kRadioIds[1]), BST_CHECKED);
}

// The recorded button runs its handler and the page stays open. Next has no handler, so its click
// closes the page, and the closing id can still be read from the page record once the window is
// gone.
TEST_F(ControlButtonsTest, PushButtonClickRunsItsSequenceAndWithoutOneClosesThePage) {
  UsePage({Item(kBoxId, builder::kClassButton, BS_PUSHBUTTON, L"Act")});
  Control(*page_, rec::c002::kTag, kBoxId);
  Control(*page_, rec::c002::kTag, kButtonNext, L"", L"", kControlShield);
  Recorded(kBoxId, kEventClicked, L"Act");
  Open();
  Click(kBoxId);
  EXPECT_EQ(events_, std::vector<std::wstring>{L"Act"});
  EXPECT_TRUE(IsWindow(window_));
  Click(kButtonNext);
  EXPECT_FALSE(IsWindow(window_)) << "Next has no sequence: the page closes with its id";
  EXPECT_EQ(DialogFields(*page_).closingId, kButtonNext);
}

// A static control without SS_NOTIFY normally answers the hit test with HTTRANSPARENT and gets no
// mouse input; HTCLIENT shows that the hyperlink overrides this. BM_CLICK and the release of the
// left button must each fire the click event once, which makes two in all.
TEST_F(ControlButtonsTest, HyperlinkTakesTheMouseAndWithoutATargetIsAButton) {
  UsePage({Item(kLinkId, builder::kClassStatic, SS_LEFT, L"Our web site\n")});
  Control(*page_, rec::c015::kTag, kLinkId);
  Recorded(kLinkId, kEventClicked, L"Link");
  Open();
  EXPECT_EQ(SendMessageW(ItemWindow(kLinkId), WM_NCHITTEST, 0, 0), HTCLIENT);
  EXPECT_EQ(ItemText(kLinkId), L"Our web site\n");
  SendMessageW(ItemWindow(kLinkId), BM_CLICK, 0, 0);
  EXPECT_EQ(events_, std::vector<std::wstring>{L"Link"});
  SendMessageW(ItemWindow(kLinkId), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(events_.size(), 2u) << "releasing the left button activates it as well";
}

}  // namespace
}  // namespace vel::testing
