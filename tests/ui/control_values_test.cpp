// Controls that show and store values on a real page: edits (with the
// required field), list and combo boxes with value lists, static texts in
// their three display modes, progress bars and colour bands.
#include <gtest/gtest.h>

#include <thread>

#include "tests/ui/control_types_support.h"

namespace vel::testing {
namespace {

// Each test sets up symbols, a template and control records, and opens the page last. Data is then
// followed both ways: SetSymbolValue() must reach the window, and a text or selection changed in
// the window must reach the symbol and the recorded events. Tables supply the cases for ListValues
// and StaticTextModes. The tests that call Open() need no pumping, as a bound value is shown
// inside the change itself; the warning test has its page driven through RunPageDriven() instead.
constexpr int kEditId = 300;
constexpr const wchar_t* kEditPageTitle = L"Required Field Page";
constexpr int kListId = 301;
constexpr int kTextId = 302;
constexpr int kBarId = 303;
constexpr int kBandIds[] = {304, 305, 306};

// ---- Edits -----------------------------------------------------------------

class EditTest : public ControlPageTest {
 protected:
  // Both edits share UserName, which lets a test see one follow the other. Only the first has the
  // condition CanEdit, the flags 0x2 and a recorded event.
  void SetUp() override {
    ControlPageTest::SetUp();
    Symbol(L"UserName", L"Bob");
    Symbol(L"CanEdit", L"1");
    UsePage({Edit(kEditId, 10, 10), Edit(kEditId + 10, 10, 30)}, {}, {}, kEditPageTitle);
    Control(*page_, rec::c004::kTag, kEditId, L"UserName", L"CanEdit", 0x2);
    Control(*page_, rec::c004::kTag, kEditId + 10, L"UserName");
    Recorded(kEditId, kEventTextChanged, L"Changed");
  }
};

TEST_F(EditTest, TextFollowsTheSymbolWithoutEchoAndTypingStoresIt) {
  Open();
  EXPECT_EQ(ItemText(kEditId), L"Bob");
  SetSymbolValue(db(), L"UserName", L"Carol");
  EXPECT_EQ(ItemText(kEditId), L"Carol");
  EXPECT_TRUE(events_.empty()) << "showing the symbol is no change of the text by the user";
  // A single-line edit sends EN_CHANGE for SetWindowTextW as it does for typing, so this stands
  // for the user. It is also why showing a symbol could echo back as an event.
  SetWindowTextW(ItemWindow(kEditId), L"Dave");
  EXPECT_EQ(SymbolText(L"UserName"), L"Dave");
  EXPECT_EQ(events_, std::vector<std::wstring>{L"Changed:UserName=Dave"}) << "one change, one event";
  EXPECT_EQ(ItemText(kEditId + 10), L"Dave") << "another control bound to the symbol follows it";
}

// A person presses Next on the emptied required field, reads the warning and
// dismisses it: the page stays. With a name typed in, Next goes on.
TEST_F(EditTest, EmptyRequiredFieldRefusesNextWithTheWarning) {
  // Should the box not be found, it ends itself instead of the test hanging.
  CreateSymbol(db(), 530, L"VlsMBTimeOut", L"40");
  std::wstring warning;
  bool openAfterRefusal = false;
  const int32_t id = RunPageDriven(*page_, kEditPageTitle, [&](HWND page) {
    SetWindowTextW(GetDlgItem(page, kEditId), L"");
    // The click has its own thread, so a click that waits for the warning to be dismissed does not
    // keep this code from finding and answering the box.
    std::thread press([page] { test::ClickDialogButton(page, kButtonNext); });
    if (HWND box = test::WaitForProcessMessageBox(GetCurrentProcessId(), nullptr, 30000)) {
      warning = test::DialogItemText(box, test::kMessageBoxTextId);
      test::ClickDialogButton(box, IDOK);
    }
    // Joining first means the click has returned before the page is looked at; a std::thread
    // destroyed while still joinable would end the program.
    press.join();
    openAfterRefusal = IsWindow(page) && IsWindowVisible(page);
    SetWindowTextW(GetDlgItem(page, kEditId), L"Erin");
    test::ClickDialogButton(page, kButtonNext);
  });
  EXPECT_EQ(warning, L"A required field is empty.\r\n\r\nPlease enter the required information.");
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(id, kButtonNext);
  EXPECT_EQ(SymbolText(L"UserName"), L"Erin");
}

TEST_F(EditTest, ReadOnlyRequiredFieldDoesNotRefuse) {
  // Both symbols are set before Open(), so the edit starts out read-only and empty, a state the
  // user could not mend by typing.
  SetSymbolValue(db(), L"CanEdit", L"0");
  SetSymbolValue(db(), L"UserName", L"");
  Open();
  EXPECT_TRUE(GetWindowLongPtrW(ItemWindow(kEditId), GWL_STYLE) & ES_READONLY)
      << "a false condition makes an edit read-only";
  SendMessageW(window_, kMsgCloseRequest, kButtonNext, 0);
  EXPECT_FALSE(IsWindow(window_)) << "no warning, the page closed";
  EXPECT_EQ(DialogFields(*page_).closingId, kButtonNext);
}

// ---- List and combo boxes --------------------------------------------------

struct ListCase {
  const char* name;
  uint32_t tag;
  // A nonzero atom makes Build() use Item(); 0 makes it use Classed() with className.
  uint16_t atom;
  const wchar_t* className;
  uint32_t style;
  // The two controls do the same under different message numbers; taking them from here lets one
  // test body serve both.
  UINT setSelection, getSelection, getCount;
  WORD selectionChanged;
};
const ListCase kListCases[] = {
    {"ListBox", rec::c006::kTag, builder::kClassListBox, L"", LBS_NOTIFY | WS_BORDER, LB_SETCURSEL, LB_GETCURSEL,
     LB_GETCOUNT, LBN_SELCHANGE},
    {"ComboBox", rec::c005::kTag, 0, L"ComboBox", CBS_DROPDOWN, CB_SETCURSEL, CB_GETCURSEL, CB_GETCOUNT, CBN_SELCHANGE},
};

class ListValues : public ControlPageTest, public ::testing::WithParamInterface<ListCase> {
 protected:
  // styleTag goes into the style table entry while the control record keeps the tag of the case,
  // so a test can make the two differ. The symbol Second exists before Open(), which lets the item
  // <Second> show as Beta.
  void Build(uint32_t styleTag) {
    const ListCase& c = GetParam();
    Symbol(L"Choice", L"b");
    builder::DialogItemSpec item = c.atom ? Item(kListId, c.atom, c.style, L"", 10, 120, 60)
                                          : Classed(kListId, c.className, c.style, 10, 120, 60);
    UsePage({item}, StyleEntry(kListId, styleTag, 0, 0x80000012, 0x8000000F, {L"Alpha", L"<Second>"}));
    Symbol(L"Second", L"Beta");
    Record* list = Control(*page_, c.tag, kListId, L"Choice");
    // Values pair with items by position: a with Alpha, b with <Second>.
    Mutable(*list, c.tag == rec::c005::kTag ? rec::c005::Values : rec::c006::Values) = {L"a", L"b"};
    Recorded(kListId, kEventSelectionChanged, L"Picked");
    Open();
  }
  LRESULT Selection() { return SendMessageW(ItemWindow(kListId), GetParam().getSelection, 0, 0); }
};

TEST_P(ListValues, ItemsStoreTheirValuesAndAnAddedItemItsText) {
  const ListCase& c = GetParam();
  Build(c.tag);
  EXPECT_EQ(SendMessageW(ItemWindow(kListId), c.getCount, 0, 0), 2);
  EXPECT_EQ(Selection(), 1) << "the symbol's value b selects the second item";
  SetSymbolValue(db(), L"Choice", L"A");
  EXPECT_EQ(Selection(), 0) << "values are found ignoring ASCII case";
  // LB_SETCURSEL and CB_SETCURSEL send no notification, so Pick() sends the WM_COMMAND as well;
  // without it the symbol would stay at A.
  Pick(kListId, c.setSelection, c.selectionChanged, 1);
  EXPECT_EQ(SymbolText(L"Choice"), L"b") << "the second item stores the second value";
  EXPECT_EQ(events_, std::vector<std::wstring>{L"Picked:Choice=b"});

  // Neither style sorts, so Gamma lands at index 2, past the end of the two Values.
  SendMessageW(ItemWindow(kListId), kMsgAddEntry, 0, reinterpret_cast<LPARAM>(L"Gamma"));
  SendMessageW(ItemWindow(kListId), kMsgAddEntry, 0, reinterpret_cast<LPARAM>(L""));
  EXPECT_EQ(SendMessageW(ItemWindow(kListId), c.getCount, 0, 0), 3) << "an empty text adds nothing";
  Pick(kListId, c.setSelection, c.selectionChanged, 2);
  EXPECT_EQ(SymbolText(L"Choice"), L"Gamma") << "an item without a value stores its text";

  SetSymbolValue(db(), L"Choice", L"beta");
  EXPECT_EQ(Selection(), 1) << "no value matches: the item text does (the expanded <Second>)";
  SetSymbolValue(db(), L"Choice", L"nothing");
  // LB_ERR and CB_ERR are both -1, so one check fits either control.
  EXPECT_EQ(Selection(), -1) << "nothing matches: no selection";

  // Choice still holds the text "nothing" here, so the value a below can only come from the
  // selection being reported.
  SendMessageW(ItemWindow(kListId), kMsgSelectEntry, 0, reinterpret_cast<LPARAM>(L"a"));
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(SymbolText(L"Choice"), L"a") << "select by text reports the selection";
}

TEST_P(ListValues, StyleEntryOfAnotherTypeIsIgnored) {
  // The entry has the right id but a tag that is neither the list's nor the combo box's, so its
  // two items are not loaded.
  Build(rec::c010::kTag);
  EXPECT_EQ(SendMessageW(ItemWindow(kListId), GetParam().getCount, 0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListValues, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(ControlPageTest, ComboBoxStoresTypedTextAndShowsAValueWithoutItem) {
  Symbol(L"Choice", L"");
  UsePage({Classed(kListId, L"ComboBox", CBS_DROPDOWN, 10, 120, 60)},
          StyleEntry(kListId, rec::c005::kTag, 0, 0x80000012, 0x8000000F, {L"Alpha"}));
  Control(*page_, rec::c005::kTag, kListId, L"Choice");
  Recorded(kListId, kEventTextChanged, L"Typed");
  Open();
  HWND combo = ItemWindow(kListId);
  SetWindowTextW(combo, L"Custom");
  // What the combo box tells its page when the user types.
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kListId, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(SymbolText(L"Choice"), L"Custom");
  EXPECT_EQ(events_, std::vector<std::wstring>{L"Typed:Choice=Custom"});
  SetSymbolValue(db(), L"Choice", L"Other");
  EXPECT_EQ(ItemText(kListId), L"Other") << "no item of that value: the edit shows it";
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(events_.size(), 1u);
}

// ---- Static texts ----------------------------------------------------------

struct TextCase {
  // Mode 1 shows a byte count in KB, rounded up: 1025 gives 2. Mode 2 shows tenths of a percent as
  // whole percent, rounded up: 11 is 1.1 and gives 2, 995 is 99.5 and gives 100. Mode 0 shows the
  // text unchanged, angle brackets included.
  int32_t mode;
  const wchar_t* value;
  const wchar_t* shown;
};
// The largest 64-bit value must give 2^54 KB; adding 1023 before dividing would wrap to 1022 and
// show 0. In mode 2 the negative value leaves the template's text "start" standing.
const TextCase kTextCases[] = {
    {1, L"1", L"1 KB"},        {1, L"0", L"0 KB"},     {1, L"1025", L"2 KB"},    {1, L"1024", L"1 KB"},
    {1, L"18446744073709551615", L"18014398509481984 KB"},
    {2, L"995", L"100 %"},     {2, L"0", L"0 %"},      {2, L"-5", L"start"},     {2, L"1000", L"100 %"},
    {2, L"11", L"2 %"},        {0, L"Hello <x>", L"Hello <x>"},
};

class StaticTextModes : public ControlPageTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(StaticTextModes, ShowTheValue) {
  const TextCase& c = GetParam();
  Symbol(L"Shown", L"");
  UsePage({Item(kTextId, builder::kClassStatic, SS_LEFT, L"start")});
  Set(*Control(*page_, rec::c010::kTag, kTextId, L"Shown"), rec::c010::DisplayMode, c.mode);
  Open();
  SetSymbolValue(db(), L"Shown", c.value);
  EXPECT_EQ(ItemText(kTextId), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Values, StaticTextModes, ::testing::ValuesIn(kTextCases));

// ---- Progress bars and colour bands ------------------------------------------

TEST_F(ControlPageTest, ProgressBarRangeMarqueeAndAbsolutePosition) {
  Symbol(L"VlsProgress", L"-250");
  UsePage({Classed(kBarId, L"msctls_progress32", 0, 10, 120, 10),
           Classed(kBarId + 1, L"msctls_progress32", 0, 30, 120, 10)});
  Control(*page_, rec::c017::kTag, kBarId, L"VlsProgress");
  Control(*page_, rec::c017::kTag, kBarId + 1, L"", L"", 0x10);
  Open();
  PBRANGE range{};
  SendMessageW(ItemWindow(kBarId), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 1000);
  EXPECT_EQ(SendMessageW(ItemWindow(kBarId), PBM_GETPOS, 0, 0), 250) << "the absolute value";
  SetSymbolValue(db(), L"VlsProgress", L"640");
  EXPECT_EQ(SendMessageW(ItemWindow(kBarId), PBM_GETPOS, 0, 0), 640);
  EXPECT_FALSE(GetWindowLongPtrW(ItemWindow(kBarId), GWL_STYLE) & PBS_MARQUEE);
  EXPECT_TRUE(GetWindowLongPtrW(ItemWindow(kBarId + 1), GWL_STYLE) & PBS_MARQUEE) << "flag 0x10";
}

TEST_F(ControlPageTest, ColourBandsPaintTheirStyleColours) {
  constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
  // StyleEntry() takes the text colour before the background, so blue is the text and red the
  // back. Entries follow one another without a gap, and the third band is left without one.
  std::vector<uint8_t> styles = StyleEntry(kBandIds[0], rec::c014::kTag, 0, kBlue, kRed);
  for (uint8_t byte : StyleEntry(kBandIds[1], rec::c014::kTag, 0, kBlue, kRed)) styles.push_back(byte);
  UsePage({Item(kBandIds[0], builder::kClassStatic, 29, L"", 10, 100, 10),
           Item(kBandIds[1], builder::kClassStatic, 30, L"", 30, 100, 10),
           Item(kBandIds[2], builder::kClassStatic, 31, L"", 50, 100, 10)},
          styles);
  for (int id : kBandIds) Control(*page_, rec::c014::kTag, id);
  Open();
  EXPECT_EQ(SendMessageW(ItemWindow(kBandIds[0]), WM_ERASEBKGND, 0, 0), 1) << "the background is not erased";
  // Each band paints into a bitmap of its size, as for a print of its client area.
  auto pixel = [&](int id, bool right) {
    RECT rect;
    GetClientRect(ItemWindow(id), &rect);
    // The bitmap is made for the screen, because one compatible with a new memory DC would be
    // monochrome.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, rect.right, rect.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(ItemWindow(id), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    COLORREF colour = GetPixel(dc, right ? rect.right - 1 : 0, rect.bottom / 2);
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return colour;
  };
  EXPECT_EQ(pixel(kBandIds[0], false), kRed) << "solid in the background colour";
  EXPECT_EQ(pixel(kBandIds[0], true), kRed);
  // A gradient's edge pixel may be slightly off the pure colour, hence a threshold here and an
  // exact comparison for the solid band.
  EXPECT_EQ(GetRValue(pixel(kBandIds[1], false)) > 200, true) << "the gradient starts at the background colour";
  EXPECT_EQ(GetBValue(pixel(kBandIds[1], true)) > 200, true) << "and ends at the text colour";
  EXPECT_EQ(pixel(kBandIds[2], false), GetSysColor(COLOR_APPWORKSPACE)) << "no style entry";
}

}  // namespace
}  // namespace vel::testing
