// Wizard pages driven as a person would: a driver thread finds the page,
// types into its edits and clicks its buttons while the test's thread waits
// in RunPage; then the test checks what the engine did with the symbols, the
// event sequences and the closing id.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "containers/object_store_fields.h"
#include "engine/sequence_runner.h"
#include "tests/ui/page_test_support.h"
#include "ui/control_events.h"
#include "ui/control_styles.h"
#include "ui/dialog_template.h"

namespace vel::testing {
namespace {

constexpr uint32_t kEditId = 300;
constexpr uint32_t kActionButtonId = 301;
constexpr uint16_t kPageId = 100;

// A stand-in text control type: it writes its text into the bound symbol on
// every change (event 5), shows the symbol's value, and refuses to let the
// page close while it holds "bad".
bool TestEditMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message == kMsgForwardCommand && HIWORD(wParam) == EN_CHANGE) {
    // Setting an edit's text, as TestEditUpdate does, raises EN_CHANGE again. Inside such a nested
    // call the message counts as handled but nothing is stored, so that showing a value does not
    // write it back.
    if (control.reentrancy > 0) return *result = 1, true;
    wchar_t text[256];
    // Takes at most 255 characters; a longer text is stored cut off.
    GetWindowTextW(control.window, text, 256);
    StoreControlValue(control, text, kEventTextChanged);
    *result = 1;
    return true;
  }
  // The result carries the verdict, 0 to refuse and 1 to let the page close, while the return
  // value only says that the message was handled.
  if (message == kMsgValidate) {
    wchar_t text[16];
    GetWindowTextW(control.window, text, 16);
    *result = std::wstring(text) == L"bad" ? 0 : 1;
    return true;
  }
  return false;
}
void TestEditUpdate(ControlContext& control, const wchar_t* value) { SetWindowTextW(control.window, value); }
// The table holds pointers to the handlers and is registered in SetUp before any page opens.
constexpr ControlTypeHandlers kTestTypes[] = {{rec::c004::kTag, TestEditMessage, TestEditUpdate, nullptr}};

std::wstring ItemText(HWND page, int id) { return test::DialogItemText(page, id); }
// Called from the driver thread: the text is sent to the page's thread, so the edit has handled it
// when this returns.
void TypeInto(HWND page, int id, const wchar_t* text) { SetWindowTextW(GetDlgItem(page, id), text); }
// Sent and not posted, so the page has dealt with the click when the call returns and the driver
// can look at the outcome at once.
void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }

class PageEngineTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    SetControlTypeHandlers(kTestTypes);
    UseContainer({Dialog(kPageId, PageSpec(L"Test Page", {Edit(kEditId, 10, 10), Button(kActionButtonId, L"Agree", 10, 40),
                                                         Button(kButtonBack, L"Back", 130, 170),
                                                         Button(kButtonNext, L"Next", 185, 170),
                                                         Button(IDCANCEL, L"Cancel", 240, 170)}))});
    Symbol(L"UserName");
    Symbol(L"Agreed");
    page_ = Page(kPageId);
    Control(*page_, rec::c004::kTag, kEditId, L"UserName");
    // Next is bound to no symbol but has Agreed as its enable condition. The symbol starts empty,
    // so the button starts disabled.
    Control(*page_, rec::c002::kTag, kButtonNext, L"", L"Agreed");
  }
  Record* page_ = nullptr;
};

TEST_F(PageEngineTest, BoundEditWritesItsSymbolAndAnEnableConditionFollowsWithinARefresh) {
  Record* agree = Scripted(L"Agree");
  // Stands for the work of the scripted action: it sets the symbol that Next waits for.
  effects_[L"Agree"] = [](Record&, SetupDatabase& db, const EventBlock*) {
    SetSymbolValue(db, L"Agreed", L"1");
    return 0;
  };
  OnEvent(*page_, kActionButtonId, kEventClicked, {agree});
  bool nextDisabledAtFirst = false, nextEnabledLater = false;
  int32_t id = RunPageDriven(*page_, L"Test Page", [&](HWND page) {
    // The driver only notes what it sees; the checks follow once RunPageDriven has returned, when
    // the page and its controls are gone.
    nextDisabledAtFirst = !IsWindowEnabled(GetDlgItem(page, kButtonNext));
    TypeInto(page, kEditId, L"Alice");
    Click(page, kActionButtonId);
    // The button follows with the page's refresh and not within the click, so its state is polled.
    nextEnabledLater = Eventually([&] { return IsWindowEnabled(GetDlgItem(page, kButtonNext)) != 0; });
    Click(page, kButtonNext);
  });
  EXPECT_TRUE(nextDisabledAtFirst);
  EXPECT_TRUE(nextEnabledLater) << "the refresh after the symbol change enables Next";
  EXPECT_EQ(SymbolText(L"UserName"), L"Alice");
  EXPECT_EQ(Calls(), "Agree") << "the click ran the button's event sequence";
  EXPECT_EQ(id, kButtonNext);
  EXPECT_EQ(MapPageResult(id), 0);
  EXPECT_EQ(RecordWindow(*page_), nullptr) << "the page is gone";
}

TEST_F(PageEngineTest, BackClosesThePageWithResultFive) {
  int32_t id = RunPageDriven(*page_, L"Test Page", [](HWND page) { Click(page, kButtonBack); });
  EXPECT_EQ(id, kButtonBack);
  EXPECT_EQ(MapPageResult(id), 5);
}

TEST_F(PageEngineTest, ARefusingControlKeepsThePageOpenAndGetsTheFocus) {
  // Enables Next from the start, so that only the refusing edit can keep the page open.
  SetSymbolValue(db(), L"Agreed", L"1");
  // The page runs on this thread. GetFocus would show only the driver's own focus, so the driver
  // asks for this thread's by its id.
  const DWORD pageThread = GetCurrentThreadId();
  bool openAfterRefusal = false;
  HWND focused = nullptr, edit = nullptr;
  int32_t id = RunPageDriven(*page_, L"Test Page", [&](HWND page) {
    edit = GetDlgItem(page, kEditId);
    TypeInto(page, kEditId, L"bad");
    SetFocus(nullptr);
    Click(page, kButtonNext);
    openAfterRefusal = IsWindow(page) && IsWindowVisible(page);
    GUITHREADINFO info{sizeof(info)};
    if (GetGUIThreadInfo(pageThread, &info)) focused = info.hwndFocus;
    // The same page accepts a second attempt: with a text other than "bad" the edit agrees and
    // Next closes it.
    TypeInto(page, kEditId, L"good");
    Click(page, kButtonNext);
  });
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(focused, edit) << "the refusing control has the focus";
  EXPECT_EQ(id, kButtonNext);
  EXPECT_EQ(SymbolText(L"UserName"), L"good");
}

TEST_F(PageEngineTest, ASymbolChangeReachesSixteenControlsAndNotTheSeventeenth) {
  std::vector<builder::DialogItemSpec> items;
  // Four edits to a row, 70 units apart, with 16 units between rows; the last one, i = 16, stands
  // alone at (10, 74), above the buttons.
  for (int i = 0; i < 17; ++i) items.push_back(Edit(400 + i, static_cast<int16_t>(10 + (i % 4) * 70), static_cast<int16_t>(10 + (i / 4) * 16)));
  items.push_back(Button(kActionButtonId, L"Set", 10, 120));
  items.push_back(Button(IDCANCEL, L"Cancel", 240, 170));
  UseContainer({Dialog(101, PageSpec(L"Many Controls", items))});
  Symbol(L"Shared");
  Record* page = Page(101);
  // All 17 are bound to the one symbol in the order of their ids, so it is control 416 that is
  // left without a slot.
  for (int i = 0; i < 17; ++i) Control(*page, rec::c004::kTag, 400 + i, L"Shared");
  Record* set = Scripted(L"Set");
  effects_[L"Set"] = [](Record&, SetupDatabase& db, const EventBlock*) {
    SetSymbolValue(db, L"Shared", L"x");
    return 0;
  };
  OnEvent(*page, kActionButtonId, kEventClicked, {set});
  std::vector<std::wstring> shown;
  int32_t id = RunPageDriven(*page, L"Many Controls", [&](HWND window) {
    Click(window, kActionButtonId);
    // Read before Cancel is clicked, because the controls vanish with the page.
    for (int i = 0; i < 17; ++i) shown.push_back(ItemText(window, 400 + i));
    Click(window, IDCANCEL);
  });
  ASSERT_EQ(shown.size(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(shown[i], L"x") << "control " << i;
  EXPECT_EQ(shown[16], L"") << "the seventeenth found no listener slot";
  EXPECT_EQ(id, IDCANCEL);
  EXPECT_EQ(MapPageResult(id), 6);
}

TEST_F(PageEngineTest, AModelessPageClosesWhenItsSequenceFails) {
  Record* show = Scripted(L"Show");
  // The lambdas below capture nothing and reach the page and the result through static pointers. A
  // static is initialised only once, so both are assigned separately on each run.
  static Record* shownPage;
  shownPage = page_;
  effects_[L"Show"] = [](Record&, SetupDatabase& db, const EventBlock*) {
    // The last argument makes the page modeless: RunPage returns 0 at once with the page still
    // open, and the sequence moves on to Fail.
    return RunPage(*shownPage, db, nullptr, false) == 0 ? 0 : -2;
  };
  Record* fail = Scripted(L"Fail", {kActionCancelled});
  Record* sequence = Sequence(L"Main", {show, fail});
  HWND during = nullptr;
  static HWND* seen;
  seen = &during;
  // Runs while the page is open, so it can note the window before the failure closes it.
  effects_[L"Fail"] = [](Record&, SetupDatabase&, const EventBlock*) {
    *seen = RecordWindow(*shownPage);
    return int32_t{kActionCancelled};
  };
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), kActionCancelled);
  EXPECT_NE(during, nullptr) << "the page stayed open while the sequence went on";
  EXPECT_FALSE(IsWindow(during)) << "the failed sequence closed it";
  // Nobody clicked a button; the page ended as if it had been cancelled.
  EXPECT_EQ(DialogFields(*page_).closingId, IDCANCEL);
}

TEST_F(PageEngineTest, MirroredInARightToLeftRun) {
  // Has to be set before the page is created, since the mirrored layout is a style of its window.
  rightToLeft_ = 1;
  LONG_PTR exStyle = 0;
  RunPageDriven(*page_, L"Test Page", [&](HWND page) {
    exStyle = GetWindowLongPtrW(page, GWL_EXSTYLE);
    // Kept for a look by eye; no check depends on the picture.
    test::SaveScreenshot(L"page_rtl.bmp");
    Click(page, IDCANCEL);
  });
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

TEST_F(PageEngineTest, AMissingTemplateFailsWithItsTrace) {
  // The container holds no dialog 999. RunPage then gives -1, which becomes the action result -2,
  // and the page's record is left without a window.
  Record* missing = Page(999);
  EXPECT_EQ(RunPage(*missing, db(), nullptr, true), -1);
  EXPECT_EQ(MapPageResult(-1), -2);
  EXPECT_EQ(Trace(kTraceModelessDialogFailed.code).size(), 1u);
  EXPECT_EQ(RecordWindow(*missing), nullptr);
}

TEST_F(PageEngineTest, AnOpenPageIsNotShownTwice) {
  // The modeless call returns while the page is open, so the second call meets a page already
  // shown and gives -1.
  ASSERT_EQ(RunPage(*page_, db(), nullptr, false), 0);
  EXPECT_EQ(RunPage(*page_, db(), nullptr, false), -1);
  // No driver clicks this page away, so the test destroys it itself.
  DestroyWindow(RecordWindow(*page_));
}

TEST(PageResults, EveryClosingIdMapsToItsActionResult) {
  // Back, the retry ids and the cancelling ids have results of their own, and -1 means that the
  // page could not be shown. Every other id listed gives 0, even the negative -7.
  struct Case {
    int32_t id;
    int32_t result;
  } cases[] = {{kButtonBack, 5}, {IDRETRY, 4}, {IDTRYAGAIN, 4}, {IDCANCEL, 6}, {IDABORT, 6}, {IDNO, 6},
               {-1, -2},         {0, 0},       {IDOK, 0},       {IDIGNORE, 0}, {IDYES, 0},  {IDCLOSE, 0},
               {9, 0},           {11, 0},      {12322, 0},      {kButtonNext, 0}, {kButtonFinish, 0}, {-7, 0}};
  for (const Case& c : cases) EXPECT_EQ(MapPageResult(c.id), c.result) << c.id;
}

TEST(StyleTables, EntriesEndAtAZeroIdOrAtAnEntryThatDoesNotFit) {
  // Builds one entry: a header of 24 bytes with the id at 0, the type tag at 4, the style at 8 and
  // the length of the extra data at 20, followed by that data. The length is passed apart from the
  // real byte count so that an entry can claim more than it has.
  auto entry = [](uint32_t id, uint32_t extra, size_t extraBytes) {
    std::vector<uint8_t> bytes(24 + extraBytes, 0);
    std::memcpy(bytes.data(), &id, 4);
    std::memcpy(bytes.data() + 4, "c010", 4);
    // Both FontNumber, 0x43, and Transparent are checked against this one value.
    uint32_t style = 0x10000043;
    std::memcpy(bytes.data() + 8, &style, 4);
    std::memcpy(bytes.data() + 20, &extra, 4);
    return bytes;
  };
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The entries follow each other without padding: the first takes 24 + 2 bytes, so the second
  // starts at offset 26.
  std::vector<uint8_t> good = join({entry(5, 2, 2), entry(6, 0, 0)});
  auto parsed = ParseControlStyles(good.data(), good.size());
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].FontNumber(), 0x43u);
  EXPECT_TRUE(parsed[0].Transparent());
  EXPECT_EQ(parsed[0].extra.size(), 2u);
  // The second entry claims 0x7FFFFFFF bytes but has 4. The entry before it is still returned.
  std::vector<uint8_t> lying = join({entry(5, 0, 0), entry(6, 0x7FFFFFFF, 4)});
  EXPECT_EQ(ParseControlStyles(lying.data(), lying.size()).size(), 1u) << "the lying entry ends the table";
  // An id of zero ends the table even though a complete entry follows.
  std::vector<uint8_t> zero = join({entry(0, 0, 0), entry(6, 0, 0)});
  EXPECT_TRUE(ParseControlStyles(zero.data(), zero.size()).empty());
  // One byte short of the 24-byte header.
  std::vector<uint8_t> cut = entry(7, 0, 0);
  EXPECT_TRUE(ParseControlStyles(cut.data(), cut.size() - 1).empty()) << "a truncated header is no entry";
}

TEST(DialogLayout, TheOptionSetsOrClearsTheMirroredStyleInBothTemplateForms) {
  builder::DialogSpec spec;
  spec.cx = 10, spec.cy = 10;
  std::vector<uint8_t> extended = builder::WriteDialogTemplate(spec);
  std::vector<uint8_t> plain(24, 0);  // a DLGTEMPLATE: style, then the extended style
  struct Case {
    // Layout 0 leaves the style alone even in a right-to-left run, kLayoutByLanguage follows the
    // run, and the other two decide regardless of it.
    uint32_t layout;
    bool rightToLeft;
    bool mirrored;
  } cases[] = {{0, true, false}, {kLayoutByLanguage, false, false}, {kLayoutByLanguage, true, true},
               {kLayoutMirror, false, true}, {kLayoutNoMirror, true, false}};
  for (const Case& c : cases) {
    // Each round works on fresh copies of both templates, so no case sees the style left by the
    // one before. The extended style lies at offset 8 in a DLGTEMPLATEEX, behind version,
    // signature and help id, and at 4 in a DLGTEMPLATE.
    for (auto [bytes, offset] : {std::pair{extended, size_t{8}}, std::pair{plain, size_t{4}}}) {
      ASSERT_TRUE(ApplyDialogLayout(bytes, c.layout, c.rightToLeft));
      uint32_t exStyle;
      std::memcpy(&exStyle, bytes.data() + offset, 4);
      EXPECT_EQ((exStyle & WS_EX_LAYOUTRTL) != 0, c.mirrored) << c.layout << " " << c.rightToLeft << " " << offset;
    }
  }
  // Eight bytes are too short for the header of either form, so the call reports failure.
  std::vector<uint8_t> tiny(8, 0);
  EXPECT_FALSE(ApplyDialogLayout(tiny, kLayoutMirror, false));
}

}  // namespace
}  // namespace vel::testing
