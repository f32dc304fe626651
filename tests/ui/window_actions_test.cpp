// The UI actions that show windows: a200 to a204 and a212, run through the
// dispatcher on real pages (a201 and the close request of a202, the window
// operations of a203) and on their quiet forms, and the folder and filter
// rules of a212.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "builder/builtin_dialogs.h"
#include "containers/object_store_fields.h"
#include "engine/dispatch_action.h"
#include "tests/ui/page_test_support.h"
#include "ui/window_actions.h"

namespace vel::testing {
namespace {

constexpr uint16_t kPageId = 120;
constexpr uint32_t kEditId = 300;

class WindowActionsTest : public PageTest {
 protected:
  // The template and the records meet through shared ids: kPageId ties page_ to its dialog and
  // kEditId ties edit_ to its item. The two buttons exist only in the template and have no control
  // record.
  void SetUp() override {
    PageTest::SetUp();
    ASSERT_EQ(BindActionHandlerList(WindowActionBindings()), 0u);
    UseContainer({Dialog(kPageId, PageSpec(L"Actions Page", {Edit(kEditId, 10, 10), Button(kButtonNext, L"Next", 185, 170),
                                                             Button(IDCANCEL, L"Cancel", 240, 170)}))});
    page_ = Page(kPageId);
    edit_ = Control(*page_, rec::c004::kTag, kEditId);
  }
  void TearDown() override {
    // Handlers are bound per tag and outlive the fixture, so each tag is given null handlers again
    // here.
    for (const ActionBinding& b : WindowActionBindings()) BindActionHandlers(b.tag, nullptr);
    PageTest::TearDown();
  }
  // Returns the dispatcher's own result. The tests below expect 0 to go on, 6 to end the sequence,
  // -2 for a refused action, -3 for a cancelled dialog and -4 for a failure.
  int32_t Run(Record& action) {
    uint64_t ignored = 0;
    return ExecuteAction(&db(), &action, nullptr, &ignored);
  }
  // Without a page the action refers to id 0x1234, which stands for a record that does not exist.
  Record* Terminate(Record* page, int32_t button) {
    Record* a = Action(rec::a202::kTag, L"Terminate");
    Set(*a, rec::a202::PageRef, page ? page->id : uint64_t{0x1234});
    Set(*a, rec::a202::ButtonId, button);
    return a;
  }
  Record* WindowState(uint64_t target, int32_t operation, int32_t argument, const wchar_t* text = L"") {
    Record* a = Action(rec::a203::kTag, L"State");
    Set(*a, rec::a203::TargetRef, target);
    Set(*a, rec::a203::Operation, operation);
    Set(*a, rec::a203::Argument, argument);
    Set(*a, rec::a203::Text, LocalizedText{text, {}});
    return a;
  }
  // With false as its last argument RunPage returns while the page is still open, so the test must
  // close the window itself, by Terminate or by kMsgCloseRequest.
  HWND OpenPage() {
    EXPECT_EQ(RunPage(*page_, db(), nullptr, false), 0);
    return RecordWindow(*page_);
  }
  Record* page_ = nullptr;
  Record* edit_ = nullptr;
};

TEST_F(WindowActionsTest, TerminateClosesAnOpenPageWithItsButtonAndMapsTheId) {
  HWND window = OpenPage();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Run(*Terminate(page_, kButtonNext)), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(DialogFields(*page_).closingId, kButtonNext);
  // The first Terminate destroyed the window, so the page is opened again for Cancel. The last
  // call then finds it closed and gives 0 instead of 6: the button is mapped only when a page
  // really closes.
  OpenPage();
  EXPECT_EQ(Run(*Terminate(page_, IDCANCEL)), 6) << "Cancel ends the sequence";
  EXPECT_EQ(Run(*Terminate(page_, IDCANCEL)), 0) << "a page that is not open does not close";
}

TEST_F(WindowActionsTest, MissingRecordsAndUnknownOperationsAreRefused) {
  EXPECT_EQ(Run(*Terminate(nullptr, kButtonNext)), -2);
  Record* run = Action(rec::a201::kTag, L"RunMissing");
  Set(*run, rec::a201::PageRef, uint64_t{0x4321});
  EXPECT_EQ(Run(*run), -2);
  Record* symbol = Symbol(L"NotAWindow");
  EXPECT_EQ(Run(*WindowState(symbol->id, kWindowShow, SW_HIDE)), -2) << "a symbol is no page or control";
  // This must run before OpenPage, because the same reference becomes valid once the page is open.
  // Operation 42 is tried afterwards on the open page, so that only the unknown operation can
  // cause its -2.
  EXPECT_EQ(Run(*WindowState(edit_->id, kWindowShow, SW_HIDE)), -2) << "a control of a closed page has no window";
  HWND window = OpenPage();
  EXPECT_EQ(Run(*WindowState(edit_->id, 42, 0)), -2);
  SendMessageW(window, kMsgCloseRequest, IDCANCEL, 0);
}

TEST_F(WindowActionsTest, WindowStateChangesTheControlsWindow) {
  Symbol(L"Greeting", L"Hello");
  HWND window = OpenPage();
  ASSERT_NE(window, nullptr);
  HWND edit = GetDlgItem(window, kEditId);
  EXPECT_EQ(Run(*WindowState(edit_->id, kWindowSetText, 0, L"<Greeting> world")), 0);
  EXPECT_EQ(test::WindowText(edit), L"Hello world") << "the text is expanded";
  EXPECT_EQ(Run(*WindowState(edit_->id, kWindowReadOnly, 1)), 0);
  EXPECT_TRUE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(Run(*WindowState(edit_->id, kWindowEnable, 0)), 0);
  EXPECT_FALSE(IsWindowEnabled(edit));
  EXPECT_EQ(Run(*WindowState(edit_->id, kWindowShow, SW_HIDE)), 0);
  EXPECT_FALSE(IsWindowVisible(edit));
  EXPECT_EQ(Run(*WindowState(page_->id, kWindowSetText, 0, L"Renamed")), 0) << "a page is a target too";
  EXPECT_EQ(test::WindowText(window), L"Renamed");
  SendMessageW(window, kMsgCloseRequest, IDCANCEL, 0);
}

// No driver thread stands by here, so a box or dialog that did appear would hold the test until
// someone answered it. The same box record runs twice and only its flag differs: first Cancel
// gives 6 and records no failure, then it gives -4 and records one.
TEST_F(WindowActionsTest, QuietRunsShowNoBoxAndNoDialog) {
  UiContext().quietLevel = [] { return 1u; };
  Record* box = Action(rec::a200::kTag, L"Box");
  Set(*box, rec::a000::Description, LocalizedText{L"Go on?", {}});
  Set(*box, rec::a200::MessageStyle, uint32_t{MB_OKCANCEL});
  Set(*box, rec::a200::DefaultResult, int32_t{IDCANCEL});
  EXPECT_EQ(Run(*box), 6) << "the default answer Cancel ends the sequence";
  EXPECT_TRUE(failures.empty());
  Set(*box, rec::a000::ActionFlags, uint32_t{kMessageCancelFails});
  EXPECT_EQ(Run(*box), -4) << "Cancel counts as a failure that ends the run";
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], 0x80000000u);

  Symbol(L"Folder", L"C:\\Before");
  Record* browse = Action(rec::a212::kTag, L"Browse");
  Set(*browse, rec::a212::SymbolName, std::wstring(L"Folder"));
  EXPECT_EQ(Run(*browse), 0);
  EXPECT_EQ(SymbolText(L"Folder"), L"C:\\Before");
}

// The run is not quiet here, yet nothing needs pressing: kind 7 shows no dialog and gives -3, the
// same result as a pressed Cancel, with the symbol left as it was.
TEST_F(WindowActionsTest, AnUnknownDialogKindIsACancelledDialog) {
  Symbol(L"Folder", L"C:\\Before");
  Record* browse = Action(rec::a212::kTag, L"Browse");
  Set(*browse, rec::a212::SymbolName, std::wstring(L"Folder"));
  Set(*browse, rec::a212::DialogKind, int32_t{7});
  EXPECT_EQ(Run(*browse), -3);
  EXPECT_EQ(SymbolText(L"Folder"), L"C:\\Before");
}

TEST(StandardDialogRules, TheSubfolderIsAppendedUnlessTheFolderEndsInIt) {
  struct Case {
    const wchar_t* chosen;
    const wchar_t* subfolder;
    const wchar_t* stored;
  } cases[] = {{L"C:\\Tools\\App", L"App", L"C:\\Tools\\App"},
               {L"C:\\Tools\\aPP", L"App", L"C:\\Tools\\aPP"},
               {L"C:\\Tools", L"App", L"C:\\Tools\\App"},
               {L"C:\\Tools\\Apps", L"App", L"C:\\Tools\\Apps\\App"},
               {L"C:\\", L"App", L"C:\\App"},
               {L"D:\\Data", L"", L"D:\\Data"}};
  for (const Case& c : cases) EXPECT_EQ(FolderWithSubfolder(c.chosen, c.subfolder), c.stored) << c.chosen;
}

TEST(StandardDialogRules, FilterSeparatorsBecomeNulsAndTheListEndsWithTwo) {
  // The literal is split before All because a hex escape takes in every hex digit that follows:
  // unsplit, the A would become part of the character code.
  const std::wstring filter = FileDialogFilter(L"Text files\x1F*.txt\x1F" L"All files\x1F*.*");
  const wchar_t expected[] = L"Text files\0*.txt\0All files\0*.*\0";
  // The array ends in the nul written out and the literal's own. The string's size counts the
  // first but not its terminator, hence the + 1: 31 characters against 32 elements. The nuls
  // inside rule out a comparison that stops at the first one.
  ASSERT_EQ(filter.size() + 1, std::size(expected));
  EXPECT_EQ(std::wmemcmp(filter.c_str(), expected, std::size(expected)), 0);
}


// The folder browser of a212 driven as a person would: OK takes the folder
// it shows with the subfolder, Cancel leaves the symbol alone.
class StandardDialogTest : public WindowActionsTest {
 protected:
  // Replaces the container of the base fixture with one that holds the built-in dialogs. The
  // resources are set again after Build, since the vector's storage may have moved.
  void SetUp() override {
    WindowActionsTest::SetUp();
    ResourceContainerWriter writer;
    ASSERT_EQ(builder::AddBuiltinDialogs(writer), 0u);
    ASSERT_EQ(writer.Build(&container_), 0u);
    SetRunResources(container_.data(), 0x0409);
  }
  // Hides the template helper of the same name in PageTest. The title is stored as the action's
  // description, and the driver finds the dialog by it.
  Record* Dialog(int32_t kind, const wchar_t* title, const wchar_t* subfolder = L"") {
    Record* a = Action(rec::a212::kTag, L"Choose");
    Set(*a, rec::a000::Description, LocalizedText{title, {}});
    Set(*a, rec::a212::DialogKind, kind);
    Set(*a, rec::a212::Subfolder, LocalizedText{subfolder, {}});
    Set(*a, rec::a212::SymbolName, std::wstring(L"Choice"));
    return a;
  }
  // Runs the action while a driver thread presses button in the dialog titled title.
  int32_t RunPressing(Record& action, const wchar_t* title, int button) {
    // Written by the driver and read here only after join, so it needs no lock.
    bool seen = false;
    std::thread driver([&] {
      HWND dialog = WaitForTitle(title);
      seen = dialog != nullptr;
      // The button once the dialog shows it, pressed as a click would.
      HWND pressed = nullptr;
      // The dialog can be visible before its button is, so both are polled for. A dialog that was
      // not found leaves pressed null and nothing is posted.
      Eventually([&] { return dialog && (pressed = GetDlgItem(dialog, button)) && IsWindowVisible(pressed); });
      // Posted rather than sent, so that the driver does not wait while the dialog handles the
      // click.
      if (pressed) PostMessageW(pressed, BM_CLICK, 0, 0);
    });
    // Blocks this thread for as long as the dialog is open, which is why the press has to come
    // from another one.
    int32_t result = Run(action);
    driver.join();
    EXPECT_TRUE(seen) << "no dialog titled " << std::string(title, title + wcslen(title));
    return result;
  }
};

TEST_F(StandardDialogTest, TheFolderBrowserGivesTheFolderWithItsSubfolder) {
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  Symbol(L"Choice", windows);
  Record* browse = Dialog(kDialogKindFolder, L"Where to?", L"App");
  // Cancel goes first because OK changes the symbol that both runs start from. With C:\Windows as
  // the folder, OK stores C:\Windows\App.
  EXPECT_EQ(RunPressing(*browse, L"Where to?", IDCANCEL), -3);
  EXPECT_EQ(SymbolText(L"Choice"), windows) << "Cancel changes nothing";
  EXPECT_EQ(RunPressing(*browse, L"Where to?", IDOK), 0);
  EXPECT_EQ(SymbolText(L"Choice"), std::wstring(windows) + L"\\App");
}

}  // namespace
}  // namespace vel::testing
