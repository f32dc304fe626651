// The built-in dialogs from the templates the builder ships, driven as a
// person would from a second thread: the password dialog (masked entry,
// retry text, OK and Cancel, no dialog in a silent run), the language
// selection (the listed languages, the choice, Cancel), the progress window
// (its bar and its Cancel, which only tells) and their mirroring in a
// right-to-left run, the folder browser (revealing, selecting, cleaning the
// entry, Cancel); screenshots of each in English and German. Bad input:
// a missing template and a font record that cannot be made.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "builder/builtin_dialogs.h"
#include "containers/resource_load.h"
#include "tests/ui/page_test_support.h"
#include "ui/builtin_dialogs.h"
#include "ui/folder_tree.h"

namespace vel::testing {
namespace {

const wchar_t* const kCaption = L"Dialog Test Product";

// A modal dialog blocks the thread that shows it, so the test thread makes the call while driver_
// reads and operates the dialog. The results come back through locals the driver captures by
// reference, which are settled only after Join.
class BuiltinDialogTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    UiContext().productName = &productName_;
    // The lambda captures nothing and can read quiet_ only because that member is static.
    UiContext().quietLevel = [] { return quiet_; };
    // Being static, the level would otherwise carry over from the previous test.
    quiet_ = 0;
  }
  // The container of a package: the built-in strings and dialogs, plus extra.
  void UseShippedDialogs(LANGID language, const std::vector<Entry>& extra = {}, bool dialogs = true) {
    ResourceContainerBlock strings;
    ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &strings), 0u);
    ResourceContainerWriter writer;
    if (dialogs) ASSERT_EQ(builder::AddBuiltinDialogs(writer), 0u);
    for (const Entry& entry : extra)
      ASSERT_EQ(writer.Add(entry.type, entry.id, 0, entry.bytes.data(), entry.bytes.size()), 0u);
    ASSERT_EQ(writer.AddMissingFrom(strings.get()), 0u);
    ASSERT_EQ(writer.Build(&container_), 0u);
    SetRunResources(container_.data(), language);
  }
  // Runs body on a driver thread once a dialog with the caption and item shows.
  template <class Body>
  void Drive(int item, Body body) {
    // The item and the body are copied into the thread, as Drive returns before the dialog exists.
    // What the body itself captured by reference must outlive the thread. When the dialog never
    // shows, the body does not run and the locals keep their starting values.
    driver_ = std::thread([item, body] {
      HWND dialog = nullptr;
      Eventually([&] {
        dialog = FindWindowW(test::kDialogClass, kCaption);
        return dialog && IsWindowVisible(dialog) && GetDlgItem(dialog, item);
      });
      if (dialog) body(dialog);
    });
  }
  // Needed before a test reads what the driver stored, and before the next Drive: assigning to a
  // std::thread that is still joinable ends the program.
  void Join() {
    if (driver_.joinable()) driver_.join();
  }
  void TearDown() override {
    // An ASSERT can leave a test before its own Join; the thread must be finished before the
    // fixture and its std::thread are destroyed.
    Join();
    PageTest::TearDown();
  }
  // Records are appended in call order, which is also the order the selection test expects in the
  // list box.
  Record* Language(uint32_t id, const wchar_t* full, const wchar_t* shortName) {
    Record* language = Add(rec::lang::kTag);
    Set(*language, rec::lang::LangId, id);
    Set(*language, rec::lang::FullName, std::wstring(full));
    Set(*language, rec::lang::ShortName, std::wstring(shortName));
    db().languages.Append(language);
    return language;
  }

  static inline uint32_t quiet_ = 0;
  std::wstring productName_ = kCaption;
  std::thread driver_;
};

// The picture goes to the current directory. The result is dropped, so a failed screenshot fails
// no test.
void Shot(const wchar_t* name) { test::SaveScreenshot(std::wstring(name) + L".bmp"); }

// In this dialog item 256 is the entry, 257 the prompt and 258 the retry text. The first argument
// of ShowPasswordDialog separates the first attempt (0, retry text hidden) from a later one (1,
// retry text visible).
TEST_F(BuiltinDialogTest, PasswordOkHandsOutTheEntryAndCancelNothing) {
  UseShippedDialogs(0x0409);
  std::wstring prompt;
  // Starts with the opposite of the expected value, so a driver that never ran cannot pass the
  // check.
  bool retryShown = true;
  LONG_PTR editStyle = 0;
  Drive(256, [&](HWND dialog) {
    prompt = test::DialogItemText(dialog, 257);
    retryShown = IsWindowVisible(GetDlgItem(dialog, 258)) != 0;
    editStyle = GetWindowLongPtrW(GetDlgItem(dialog, 256), GWL_STYLE);
    SetDlgItemTextW(dialog, 256, L"s3cret");
    Shot(L"password_en");
    test::ClickDialogButton(dialog, IDOK);
  });
  std::array<char, kPasswordDialogCells> password{};
  EXPECT_TRUE(ShowPasswordDialog(0, true, password));
  Join();
  EXPECT_STREQ(password.data(), "s3cret");
  EXPECT_EQ(prompt, L"The installation archive requires a password.");
  EXPECT_FALSE(retryShown) << "no retry text on the first attempt";
  EXPECT_TRUE(editStyle & ES_PASSWORD);

  Drive(256, [&](HWND dialog) {
    retryShown = IsWindowVisible(GetDlgItem(dialog, 258)) != 0;
    SetDlgItemTextW(dialog, 256, L"typed");
    test::ClickDialogButton(dialog, IDCANCEL);
  });
  // The array still holds "s3cret" from the first round, so the empty first cell below shows that
  // Cancel clears it rather than leaving it alone.
  EXPECT_FALSE(ShowPasswordDialog(1, true, password));
  Join();
  EXPECT_TRUE(retryShown) << "the retry text after a wrong entry";
  EXPECT_EQ(password[0], '\0') << "Cancel hands out nothing";
  EXPECT_TRUE(Trace(0x7200C).empty());
}

TEST_F(BuiltinDialogTest, NoPasswordDialogInASilentRun) {
  UseShippedDialogs(0x0409);
  quiet_ = 2;
  std::array<char, kPasswordDialogCells> password{};
  // No driver is started: a dialog that did open would have nobody to close it and the call would
  // not return.
  EXPECT_FALSE(ShowPasswordDialog(0, true, password));
}

// Both rounds use the same German container. Only rightToLeft_ changes between them, so the
// mirrored layout style in the second one comes from that flag and not from the language.
TEST_F(BuiltinDialogTest, GermanAndMirroredDialogs) {
  UseShippedDialogs(0x0407);
  std::wstring prompt, cancel;
  Drive(256, [&](HWND dialog) {
    prompt = test::DialogItemText(dialog, 257);
    cancel = test::DialogItemText(dialog, IDCANCEL);
    Shot(L"password_de");
    test::ClickDialogButton(dialog, IDCANCEL);
  });
  std::array<char, kPasswordDialogCells> password{};
  ShowPasswordDialog(1, true, password);
  Join();
  EXPECT_EQ(prompt, L"Das Installationsarchiv erfordert ein Kennwort.");
  EXPECT_EQ(cancel, L"Abbrechen");

  rightToLeft_ = 1;
  LONG_PTR exStyle = 0;
  Drive(256, [&](HWND dialog) {
    exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    Shot(L"password_rtl");
    test::ClickDialogButton(dialog, IDCANCEL);
  });
  ShowPasswordDialog(0, true, password);
  Join();
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

// Runs once with English and once with German dialogs. English is passed as the preselected
// language each time, so getting the German record back proves that the choice in the list counts,
// and getting English back after Cancel proves that the preselection stays.
TEST_F(BuiltinDialogTest, LanguageSelectionListsTheLanguagesAndTakesTheChoice) {
  for (LANGID language : {LANGID{0x0409}, LANGID{0x0407}}) {
    UseShippedDialogs(language);
    // 1033 and 1031 are the decimal forms of 0x0409 and 0x0407.
    Record* english = Language(1033, L"English", L"English");
    Record* german = Language(1031, L"Deutsch", L"Deutsch");
    std::vector<std::wstring> lines;
    std::wstring prompt;
    Drive(256, [&](HWND dialog) {
      HWND list = GetDlgItem(dialog, 256);
      for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        wchar_t line[128] = {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
        lines.push_back(line);
      }
      prompt = test::DialogItemText(dialog, 257);
      // LB_SETCURSEL sends the dialog no selection notification, so the result depends on what the
      // list holds when OK is pressed.
      SendMessageW(list, LB_SETCURSEL, 1, 0);
      Shot(language == 0x0409 ? L"language_en" : L"language_de");
      test::ClickDialogButton(dialog, IDOK);
    });
    EXPECT_EQ(ShowLanguageDialog(db(), english), german);
    Join();
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"English\tEnglish", L"Deutsch\tDeutsch"}));
    EXPECT_FALSE(prompt.empty());

    Drive(256, [](HWND dialog) { test::ClickDialogButton(dialog, IDCANCEL); });
    EXPECT_EQ(ShowLanguageDialog(db(), english), english) << "Cancel keeps the preselected language";
    Join();
    // Without this the second round would append to the first round's records and list four lines
    // instead of two.
    db().languages.Free();
  }
  quiet_ = 1;
  Record* only = Language(1033, L"English", L"English");
  EXPECT_EQ(ShowLanguageDialog(db(), only), only) << "a quiet run shows nothing";
}

// The progress window is modeless: OpenProgressWindow returns while it stays open, so the test
// thread sends the messages itself and no driver is needed.
TEST_F(BuiltinDialogTest, ProgressWindowFollowsItsMessagesAndItsCancelOnlyTells) {
  for (LANGID language : {LANGID{0x0409}, LANGID{0x0407}}) {
    UseShippedDialogs(language);
    HWND window = OpenProgressWindow(main_, L"Checking the archive");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(test::DialogItemText(window, 256), L"Checking the archive");
    // The counts are 64-bit and travel by address, so both variables must live until SendMessageW
    // returns.
    uint64_t total = 1000, done = 500;
    SendMessageW(window, kProgressSetTotal, 0, reinterpret_cast<LPARAM>(&total));
    SendMessageW(window, kProgressAddDone, 0, reinterpret_cast<LPARAM>(&done));
    // The bar runs to 1024: 500 of 1000 gives 500 * 1024 / 1000 = 512.
    EXPECT_EQ(SendDlgItemMessageW(window, 257, PBM_GETPOS, 0, 0), 512);
    EXPECT_EQ(SendMessageW(window, kProgressQueryCancelled, 0, 0), 0);
    Shot(language == 0x0409 ? L"progress_en" : L"progress_de");
    // The click is sent, not posted, so it has been handled before the next query asks for the
    // cancelled state.
    SendMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(window, kProgressQueryCancelled, 0, 0), 1);
    EXPECT_TRUE(IsWindow(window)) << "the caller closes it";
    // The message adds to the work already done: 500 + 5000 is far beyond the total of 1000, and
    // the bar has to stop at 1024.
    done = 5000;
    SendMessageW(window, kProgressAddDone, 0, reinterpret_cast<LPARAM>(&done));
    EXPECT_EQ(SendDlgItemMessageW(window, 257, PBM_GETPOS, 0, 0), 1024) << "at most the whole bar";
    CloseProgressWindow(window);
    EXPECT_FALSE(IsWindow(window));
  }
  quiet_ = 2;
  EXPECT_EQ(OpenProgressWindow(main_, L"x"), nullptr);
}

// The password dialog is modal and the progress window modeless; each failure leaves one trace
// under its own code. No driver is needed, as neither call opens a window.
TEST_F(BuiltinDialogTest, AMissingTemplateIsTracedAndNoDialogShows) {
  UseShippedDialogs(0x0409, {}, false);
  std::array<char, kPasswordDialogCells> password{};
  EXPECT_FALSE(ShowPasswordDialog(0, true, password));
  EXPECT_EQ(Trace(kTraceModalDialogFailed.code).size(), 1u);
  EXPECT_EQ(OpenProgressWindow(main_, L"x"), nullptr);
  EXPECT_EQ(Trace(kTraceModelessDialogFailed.code).size(), 1u);
}

// Font record 3 is a complete LOGFONTW and record 4 only the first 10 bytes of the same one. The
// bad record must not keep the good one from loading, and each id is checked separately.
TEST_F(BuiltinDialogTest, AFontThatCannotBeMadeIsTracedAndLeftUnset) {
  LOGFONTW good{};
  good.lfHeight = 9;
  wcscpy(good.lfFaceName, L"Tahoma");
  std::vector<uint8_t> goodBytes(sizeof(good));
  std::memcpy(goodBytes.data(), &good, sizeof(good));
  UseShippedDialogs(0x0409, {}, false);
  ResourceContainerWriter writer;
  ASSERT_EQ(writer.Add(kResourceFont, 3, 0, goodBytes.data(), goodBytes.size()), 0u);
  ASSERT_EQ(writer.Add(kResourceFont, 4, 0, goodBytes.data(), 10), 0u);  // cut short
  // Replaces the container that UseShippedDialogs built, so the run now sees just the two font
  // records.
  ASSERT_EQ(writer.Build(&container_), 0u);
  SetRunResources(container_.data(), 0x0409);
  EXPECT_TRUE(InitUserInterface()) << "one font was made";
  EXPECT_NE(UiFont(3), nullptr);
  EXPECT_EQ(UiFont(4), nullptr);
  ASSERT_EQ(Trace(kTraceFontNotLoaded.code).size(), 1u);
  // rfind with position 0 tests for a prefix: the trace must begin with these fields, and whatever
  // follows them is not compared.
  EXPECT_EQ(Trace(kTraceFontNotLoaded.code)[0].rfind("65|4|0x0409|", 0), 0u) << Trace(kTraceFontNotLoaded.code)[0];
  ReleaseUserInterface();
  EXPECT_EQ(UiFont(3), nullptr);
}

// The folder browser: a folder below the temporary folder, revealed from a
// path whose last parts do not exist yet.
class FolderBrowserTest : public BuiltinDialogTest {
 protected:
  // Creates base_ and inner_ on disk before each test; TearDown removes them again. The base
  // fixture is set up first and COM after it.
  void SetUp() override {
    BuiltinDialogTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t longTemp[MAX_PATH];
    // The temporary path can contain short 8.3 names, which would not match the long names the
    // tree is expected to give.
    GetLongPathNameW(temp, longTemp, MAX_PATH);
    // The process id keeps test programs that run at the same time out of each other's folders.
    base_ = std::wstring(longTemp) + L"vel_browse_" + std::to_wstring(GetCurrentProcessId());
    inner_ = base_ + L"\\inner";
    CreateDirectoryW(base_.c_str(), nullptr);
    // This also covers base_, whose own result is not checked: inner_ cannot be created without
    // it. A folder left by an earlier run is accepted.
    ASSERT_TRUE(CreateDirectoryW(inner_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void TearDown() override {
    // RemoveDirectoryW takes only empty folders, so the inner one goes first.
    RemoveDirectoryW(inner_.c_str());
    RemoveDirectoryW(base_.c_str());
    // Joins the driver and takes down the base fixture while COM is still initialized;
    // CoUninitialize comes last.
    BuiltinDialogTest::TearDown();
    CoUninitialize();
  }
  static HTREEITEM Selected(HWND dialog) { return TreeView_GetSelection(GetDlgItem(dialog, 257)); }
  static bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0; }

  std::wstring base_, inner_;
};

// The initial path ends in two folders that do not exist. The edit must show it in full while the
// tree selects inner_, the deepest part that does. The driver then selects the parent, empties the
// entry and finally types a name that needs cleaning.
TEST_F(FolderBrowserTest, RevealsTheExistingPartAndOkGivesTheCleanedEntry) {
  UseShippedDialogs(0x0409);
  const std::wstring initial = inner_ + L"\\not\\yet";
  std::wstring title, edit, revealed, afterSelect, cancel;
  bool okWhileEmpty = true, okWithText = false;
  // Drive does not fit here: the caption is the prompt, and the wait must last until the tree has
  // a selection, not just until the dialog is visible.
  driver_ = std::thread([&] {
    HWND dialog = nullptr;
    Eventually([&] {
      dialog = FindWindowW(test::kDialogClass, L"Choose a folder");
      return dialog && IsWindowVisible(dialog) && Selected(dialog);
    });
    if (!dialog) return;
    title = test::WindowText(dialog);
    edit = test::DialogItemText(dialog, 256);
    cancel = test::DialogItemText(dialog, IDCANCEL);
    HWND tree = GetDlgItem(dialog, 257);
    revealed = FolderTreeItemPath(tree, Selected(dialog));
    TreeView_EnsureVisible(tree, Selected(dialog));
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Shot(L"folder_browser_en");
    okWithText = OkEnabled(dialog);
    // Moving the selection to the parent folder must rewrite the edit, which afterSelect then
    // reads as base_.
    TreeView_SelectItem(tree, TreeView_GetParent(tree, Selected(dialog)));
    afterSelect = test::DialogItemText(dialog, 256);
    SetDlgItemTextW(dialog, 256, L"");
    okWhileEmpty = OkEnabled(dialog);
    // The typed tail is \a|b*c\\: the bar and the star each become an underscore and both trailing
    // separators go, which leaves \a_b_c.
    SetDlgItemTextW(dialog, 256, (base_ + L"\\a|b*c\\\\").c_str());
    test::ClickDialogButton(dialog, IDOK);
  });
  std::wstring result = L"untouched";
  EXPECT_EQ(ShowFolderBrowser(main_, L"Choose a folder", initial.c_str(), result), IDOK);
  Join();
  EXPECT_EQ(title, L"Choose a folder");
  EXPECT_EQ(edit, initial) << "the edit shows the path as given";
  EXPECT_EQ(cancel, L"Cancel");
  // Compared without regard to case, as Windows folder names are.
  EXPECT_TRUE(_wcsicmp(revealed.c_str(), inner_.c_str()) == 0) << "revealed " << Utf8(revealed);
  EXPECT_TRUE(_wcsicmp(afterSelect.c_str(), base_.c_str()) == 0) << "selected " << Utf8(afterSelect);
  EXPECT_TRUE(okWithText);
  EXPECT_FALSE(okWhileEmpty) << "OK waits for a folder";
  EXPECT_EQ(result, base_ + L"\\a_b_c") << "cleaned, without trailing separators";
}

// An empty prompt makes the dialog fall back to kCaption, which is also how the driver finds it.
// The bare "C:" must appear as "C:\", and the string that was passed in must survive Cancel
// unchanged.
TEST_F(FolderBrowserTest, CancelLeavesTheResultAndABareDriveGetsItsRoot) {
  UseShippedDialogs(0x0407);
  std::wstring title, edit, cancel;
  driver_ = std::thread([&] {
    HWND dialog = nullptr;
    Eventually([&] {
      dialog = FindWindowW(test::kDialogClass, kCaption);
      return dialog && IsWindowVisible(dialog) && GetDlgItem(dialog, 257);
    });
    if (!dialog) return;
    title = test::WindowText(dialog);
    edit = test::DialogItemText(dialog, 256);
    cancel = test::DialogItemText(dialog, IDCANCEL);
    Shot(L"folder_browser_de");
    test::ClickDialogButton(dialog, IDCANCEL);
  });
  std::wstring result = L"untouched";
  EXPECT_EQ(ShowFolderBrowser(main_, L"", L"C:", result), IDCANCEL);
  Join();
  EXPECT_EQ(title, kCaption) << "no prompt: the setup title";
  EXPECT_EQ(edit, L"C:\\");
  EXPECT_EQ(cancel, L"Abbrechen");
  EXPECT_EQ(result, L"untouched");
}

TEST_F(FolderBrowserTest, WithoutItsTemplateNothingShows) {
  UseShippedDialogs(0x0409, {}, false);
  std::wstring result;
  // The result -1 differs from both IDOK and IDCANCEL, so a caller can tell a dialog that failed
  // from one the user closed.
  EXPECT_EQ(ShowFolderBrowser(main_, L"x", L"C:\\", result), -1);
  EXPECT_EQ(Trace(kTraceModalDialogFailed.code).size(), 1u);
}

}  // namespace
}  // namespace vel::testing
