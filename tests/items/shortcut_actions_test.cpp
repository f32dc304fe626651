// Shortcut items under Wine: each field of the record written through the
// shell link object and read back with IShellLinkW, the target rules
// (missing file, URL-like text), existing shortcuts set aside and restored,
// a118 removing, commit and rollback, a run rolled back after an injected
// failure, and the Start-menu and desktop folders of both scopes.
#include "items/shortcut_actions.h"

#include <shlobj.h>

#include "items/folder_actions.h"
#include "variables/predefined_symbols.h"
#include "tests/items/folder_test_support.h"

namespace vel::testing {
namespace {

// Runs the actions a117, which creates shortcuts, and a118, which removes them, on records built
// by each test, and checks the real .lnk files that result. A test adds its records first, then
// indexes them, resolves the folder paths and requests an action per item, and only then calls
// Execute. What Execute changed stays provisional until CommitAll or RollbackAll works through the
// shared journal, so a test that installs and then removes commits in between. Outcomes are read
// from four places: the link file, the item's install state, the reported failures and the trace
// lines of a given id. The last fixture leaves the scratch folder for the user's real shell
// folders and therefore does its own cleaning up.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FolderEnvironment);

// Fields of the shell link file's header.
constexpr size_t kHeaderLinkFlags = 0x14;
constexpr size_t kHeaderShowCommand = 0x3C;

// Reads the raw bytes because the shell object does not give back each header value under Wine. A
// file too short for the field yields 0xFFFFFFFF; the show command at 0x3C, for instance, needs at
// least 64 bytes. With all bits set, that value also makes a check for a clear flag fail instead
// of passing on a truncated file.
uint32_t HeaderField(const std::wstring& path, size_t offset) {
  std::string bytes = ReadAll(path);
  uint32_t value = 0xFFFFFFFF;
  if (bytes.size() >= offset + 4) memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// Wine's ntdll exports this function and the one of Windows does not, so a failed lookup means
// Windows. The module is loaded in each process, which is why its handle is used without a check.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The folder Menu\Product is named here but not created, so a test can tell whether the action
// made it. Tests that need it beforehand create it themselves.
class ShortcutTest : public FolderItemsTest {
 protected:
  void SetUp() override {
    FolderItemsTest::SetUp();
    Symbol(L"LinkFolder", scratch() / L"Menu\\Product");
    folder_ = Folder(L"LinkFolder");
    // The two bytes are enough: the target has to exist as a file, and no test starts it.
    target_ = scratch().Write(L"App.exe", "MZ");
  }

  // Adds a record that is complete but not yet requested; Prepare has to follow before Execute has
  // anything to do. Without a folder argument the shortcut goes to folder_. The folder is stored
  // by id, not by pointer, which lets a test replace it with an id that leads nowhere.
  Record* Shortcut(const std::wstring& name, const std::wstring& target, Record* folder = nullptr) {
    Record* shortcut = Add(rec::shct::kTag);
    Set(*shortcut, rec::shct::FolderRef, (folder ? folder : folder_)->id);
    Mutable(*shortcut, rec::shct::ShortcutName).defaultText = name;
    Set(*shortcut, rec::shct::LinkTarget, target);
    Set(*shortcut, rec::shct::ShowCommand, SW_SHOWNORMAL);
    Set(*shortcut, rec::insi::InstallAction, 1);
    Set(*shortcut, rec::insi::RemoveAction, -1);
    return shortcut;
  }
  // Indexes, resolves the folders and requests the action for the items.
  void Prepare(std::initializer_list<Record*> items, int32_t action) {
    // Records have to be added before this point. A test that adds another one later calls Prepare
    // again, as the commit and rollback loop does.
    Index();
    // A failed ASSERT leaves this helper and not the calling test: the items then stay unrequested
    // and the test goes on to its own checks.
    ASSERT_TRUE(ResolveFolderPaths(db()));
    for (Record* item : items) Request(*item, action);
  }
  // The reference points into the record and follows later changes of the field. A test that wants
  // to compare with the path before a removal copies it into a string first.
  static const std::wstring& PathOf(const Record& shortcut) { return Get(shortcut, rec::shct::ShortcutPath); }
  // Builds the expected path without asking the record, so the name has to be given as it should
  // end up on disk, with variables expanded, characters cleaned and the language chosen.
  std::wstring LinkPath(const std::wstring& name) const { return scratch() / (L"Menu\\Product\\" + name + L".lnk"); }

  Record* folder_ = nullptr;
  std::wstring target_;
};

// Each field gets a value that differs from the default or from what Shortcut() sets, so a field
// that was not written cannot pass by chance. With Mode set to "full", the name "My <Mode> App"
// has to become the file "My full App.lnk".
TEST_F(ShortcutTest, EveryFieldOfTheRecordIsWrittenAndReadsBackThroughIShellLinkW) {
  Symbol(L"Mode", L"full");
  Record* icon = Add(rec::file::kTag);
  std::wstring iconPath = scratch().Write(L"App.ico", "ico");
  // The link gets its icon path through the reference to this file record, from its TargetPath.
  // The file holds plain text and no icon, so path and index 3 are checked as stored values, not
  // as a usable icon.
  Set(*icon, rec::file::TargetPath, iconPath);
  Record* shortcut = Shortcut(L"My <Mode> App", target_);
  Mutable(*shortcut, rec::shct::Arguments).defaultText = L"/mode=<Mode> \"two words\"";
  // The German entry is a decoy: this test sets no run language, and the default text has to win.
  Mutable(*shortcut, rec::shct::Arguments).entries.push_back({0x0407, L"/modus=<Mode>"});
  Mutable(*shortcut, rec::shct::ShortcutDescription).defaultText = L"Starts the <Mode> app";
  Set(*shortcut, rec::shct::WorkingDirectory, scratch().path());
  Set(*shortcut, rec::shct::IconFileRef, icon->id);
  Set(*shortcut, rec::shct::IconIndex, 3);
  Set(*shortcut, rec::shct::ShowCommand, SW_SHOWMAXIMIZED);
  Prepare({shortcut}, 1);

  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a117::kTag, &action), kActionDone);
  EXPECT_EQ(InstallStateOf(*shortcut), kItemInstalledNew);
  ASSERT_EQ(PathOf(*shortcut), LinkPath(L"My full App"));
  ASSERT_TRUE(Exists(PathOf(*shortcut)));
  // Commit and rollback work from this list, so a created shortcut has to be in it exactly once.
  ASSERT_EQ(ChangedItems(*action).Count(), 1u);

  LinkReadBack back = ReadLink(PathOf(*shortcut));
  // The other fields mean nothing if the link did not load, hence the fatal check first.
  ASSERT_EQ(back.loaded, S_OK);
  // Paths on Windows are equal regardless of case, so a difference in case alone must not fail the
  // test.
  EXPECT_TRUE(EqualIgnoreCase(back.target, target_)) << U(back.target);
  EXPECT_EQ(back.arguments, L"/mode=full \"two words\"");
  EXPECT_EQ(back.workingDirectory, scratch().path());
  EXPECT_EQ(back.description, L"Starts the full app");
  EXPECT_EQ(back.iconPath, iconPath);
  EXPECT_EQ(back.iconIndex, 3);
  // The show command is in the file's header; Wine's link object does not
  // load it (maximised reads back as normal), Windows gives it back.
  EXPECT_EQ(HeaderField(PathOf(*shortcut), kHeaderShowCommand), static_cast<uint32_t>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(back.showCommand, UnderWine() ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
  EXPECT_EQ(back.hotKey, 0);  // the record carries no hot key
  // The parameters of a trace line are joined by "|": here the link, its target and the expanded
  // arguments.
  EXPECT_EQ(Trace(0x74016), std::vector<std::string>{U(PathOf(*shortcut)) + "|" + U(target_) +
                                                     "|/mode=full \"two words\""});
  EXPECT_EQ(Trace(0x70004), std::vector<std::string>{"My full App|" + U(PathOf(*shortcut))});
}

// Name and arguments have an entry for exactly 0x0407. The description has one for 0x0C07 only and
// no default text, so it can come from nowhere else: both ids share the primary language in their
// low ten bits, 0x0C07 & 0x3FF = 0x0407 & 0x3FF = 0x07.
TEST_F(ShortcutTest, NameArgumentsAndDescriptionAreTakenInTheRunsLanguage) {
  Record* shortcut = Shortcut(L"Program", target_);
  Mutable(*shortcut, rec::shct::ShortcutName).entries.push_back({0x0407, L"Programm"});
  Mutable(*shortcut, rec::shct::Arguments).defaultText = L"/language=en";
  Mutable(*shortcut, rec::shct::Arguments).entries.push_back({0x0407, L"/language=de"});
  Mutable(*shortcut, rec::shct::ShortcutDescription).entries.push_back({0x0C07, L"Startet das Programm"});
  Prepare({shortcut}, 1);
  // Set after Prepare and before Execute, so the texts have to be chosen while the action runs,
  // not when the folders are resolved.
  SetRunResources(nullptr, 0x0407);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  EXPECT_EQ(PathOf(*shortcut), LinkPath(L"Programm"));
  LinkReadBack back = ReadLink(PathOf(*shortcut));
  EXPECT_EQ(back.arguments, L"/language=de");
  EXPECT_EQ(back.description, L"Startet das Programm");  // the primary language matches
}

// The record starts without a working folder. The action takes the folder part of the target, here
// the scratch folder that holds App.exe, and writes it to the record as well as to the link.
TEST_F(ShortcutTest, TheWorkingFolderDefaultsToTheTargetsFolderAndIsStored) {
  Record* shortcut = Shortcut(L"Plain", target_);
  Prepare({shortcut}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  EXPECT_EQ(Get(*shortcut, rec::shct::WorkingDirectory), scratch().path());
  EXPECT_EQ(ReadLink(PathOf(*shortcut)).workingDirectory, scratch().path());
}

TEST_F(ShortcutTest, TheRunAsAdministratorFlagReachesTheLinksFlags) {
  Record* shortcut = Shortcut(L"Elevated", target_);
  Set(*shortcut, rec::shct::ShortcutFlags, kShortcutRunAsAdministrator);
  // The counterpart without the flag shows that the bit comes from the record and is not set on
  // each link. Its check holds on both platforms, while the set bit can be checked on Windows
  // alone.
  Record* plain = Shortcut(L"NotElevated", target_);
  Prepare({shortcut, plain}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  EXPECT_EQ(InstallStateOf(*shortcut), kItemInstalledNew);
  EXPECT_EQ(ReadLink(PathOf(*shortcut)).loaded, S_OK);
  EXPECT_EQ(HeaderField(PathOf(*plain), kHeaderLinkFlags) & SLDF_RUNAS_USER, 0u);
  // Wine's link object takes the flag but writes flags of its own making.
  if (!UnderWine()) EXPECT_NE(HeaderField(PathOf(*shortcut), kHeaderLinkFlags) & SLDF_RUNAS_USER, 0u);
}

// Covers two ways to have no target: a path without a file and an empty text. Both count as
// skipped and not as failed, so the action still ends with kActionDone and reports nothing.
TEST_F(ShortcutTest, AMissingTargetFileSkipsTheShortcutWithoutError) {
  Record* shortcut = Shortcut(L"Missing", scratch() / L"NotThere.exe");
  Record* empty = Shortcut(L"Empty", L"");
  Prepare({shortcut, empty}, 1);
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a117::kTag, &action), kActionDone);
  EXPECT_FALSE(Exists(LinkPath(L"Missing")));
  EXPECT_FALSE(Exists(scratch() / L"Menu"));  // not even the folder
  EXPECT_EQ(InstallStateOf(*shortcut), kItemNotInstalled);
  EXPECT_EQ(ChangedItems(*action).Count(), 0u);
  EXPECT_TRUE(failures.empty());
  // A single line is expected although two shortcuts were skipped: the empty target is passed over
  // without a trace of this id.
  EXPECT_EQ(Trace(0x72031), std::vector<std::string>{U(LinkPath(L"Missing")) + "|" + U(scratch() / L"NotThere.exe")});
}

// The cases draw the line at what stands before the colon. One letter is a drive, as in "C:\...",
// two or more are a scheme, as in "ab:c"; "a:" and the empty text are therefore not URL-like.
TEST_F(ShortcutTest, WhatCountsAsAUrlLikeTarget) {
  struct Case {
    const wchar_t* target;
    bool urlLike;
  } cases[] = {
      {L"C:\\Program Files\\App.exe", false}, {L"http://localhost/", true}, {L"ab:c", true},
      {L"mailto:someone", true},              {L"a:", false},               {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUrlLikeTarget(c.target), c.urlLike) << U(c.target);
}

TEST_F(ShortcutTest, AUrlLikeTargetIsNotCheckedAndGetsNoWorkingFolder) {
  Record* shortcut = Shortcut(L"Web", L"http://127.0.0.1/product");
  Prepare({shortcut}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  EXPECT_TRUE(Get(*shortcut, rec::shct::WorkingDirectory).empty());
  EXPECT_EQ(InstallStateOf(*shortcut), kItemInstalledNew);
  EXPECT_TRUE(Exists(PathOf(*shortcut))) << U(PathOf(*shortcut));
  EXPECT_TRUE(Trace(0x72031).empty());
}

// Each character that a file name cannot hold becomes one underscore and blanks stay. In "Odd:
// *name?|" the colon, asterisk, question mark and bar are replaced, which gives "Odd_ _name__".
TEST_F(ShortcutTest, TheNameIsCleanedAsAFileName) {
  Record* shortcut = Shortcut(L"Odd: *name?|", target_);
  Prepare({shortcut}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  EXPECT_EQ(PathOf(*shortcut), LinkPath(L"Odd_ _name__"));
  EXPECT_TRUE(Exists(PathOf(*shortcut)));
}

TEST_F(ShortcutTest, WithoutAFolderNothingIsCreatedAndTheFailureIsReported) {
  Record* shortcut = Shortcut(L"Lost", target_);
  // Overwrites the valid reference from Shortcut() with an id that no record has. The trace shows
  // it in hexadecimal without a prefix, as "5151".
  Set(*shortcut, rec::shct::FolderRef, 0x5151ull);
  Prepare({shortcut}, 1);
  EXPECT_EQ(Execute(rec::a117::kTag), kActionFault);
  EXPECT_EQ(InstallStateOf(*shortcut), kItemFailed);
  EXPECT_EQ(Trace(0x7C02B), std::vector<std::string>{"Lost|5151"});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, 0x4u);
}

TEST_F(ShortcutTest, WithoutTheShellLinkObjectTheShortcutFailsWithItsResult) {
  Record* shortcut = Shortcut(L"NoCom", target_);
  Prepare({shortcut}, 1);
  CoUninitialize();  // the thread has no COM: the object cannot be made
  int32_t result = Execute(rec::a117::kTag);
  // COM is started again right after Execute and before the results are checked, so that no failed
  // check can leave the thread without it for the code that runs later.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_EQ(result, kActionFault);
  EXPECT_EQ(InstallStateOf(*shortcut), kItemFailed);
  EXPECT_FALSE(Exists(LinkPath(L"NoCom")));
  ASSERT_EQ(Trace(0x7C03D).size(), 1u);
  // rfind with position 0 finds a match at the start or not at all, which makes this a test of the
  // prefix. The result code after the bar is left open.
  EXPECT_EQ(Trace(0x7C03D)[0].rfind("CoCreateInstance(IID_IShellLink)|", 0), 0u) << Trace(0x7C03D)[0];
  ASSERT_EQ(Trace(0x7C00F).size(), 1u);
  // The "0x8" stands for any failure code of that form: a failing HRESULT has its top bit set, as
  // in 0x800401F0 for a thread without COM.
  EXPECT_EQ(Trace(0x7C00F)[0].rfind(U(LinkPath(L"NoCom")) + "|" + U(target_) + "|0x8", 0), 0u) << Trace(0x7C00F)[0];
}

// Both passes start with a foreign file in the shortcut's place and a stale copy under the
// set-aside name. The new link has to replace the first, and the first has to replace the stale
// copy. Commit then drops the set-aside file, while rollback moves it back over the new link.
TEST_F(ShortcutTest, ReplacingAnExistingShortcutSetsItAsideUntilCommit) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    std::wstring name = commit ? L"Commit" : L"Rollback";
    Record* shortcut = Shortcut(name, target_);
    Prepare({shortcut}, 1);
    // CreateDirectoryW makes one level per call, so the parent comes first. In the second pass
    // both folders exist already and the failing calls change nothing.
    CreateDirectoryW((scratch() / L"Menu").c_str(), nullptr);
    CreateDirectoryW((scratch() / L"Menu\\Product").c_str(), nullptr);
    scratch().Write(L"Menu\\Product\\" + name + L".lnk", "the old shortcut");
    scratch().Write(L"Menu\\Product\\" + name + L".lnk._rb", "an older set-aside copy");
    ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
    std::wstring aside = LinkPath(name) + L"._rb";
    // The record remembers where the old file went, because commit and rollback run later and need
    // the path.
    EXPECT_EQ(ShortcutFields(*shortcut).SetAsidePath, aside);
    EXPECT_EQ(ReadAll(aside), "the old shortcut");
    EXPECT_EQ(ReadLink(LinkPath(name)).loaded, S_OK);
    if (commit) {
      CommitAll(journal);
      EXPECT_FALSE(Exists(aside));
      EXPECT_EQ(ReadLink(LinkPath(name)).loaded, S_OK);
    } else {
      RollbackAll(journal);
      EXPECT_FALSE(Exists(aside));
      EXPECT_EQ(ReadAll(LinkPath(name)), "the old shortcut");
      EXPECT_EQ(InstallStateOf(*shortcut), kItemNotInstalled);
      EXPECT_EQ(Trace(0x7402B), std::vector<std::string>{U(LinkPath(name))});
    }
    // The record stays in the database for the next pass. Without this its shortcut would still be
    // requested and the next Execute would take it up again.
    Request(*shortcut, 0);
  }
}

TEST_F(ShortcutTest, RemovalMovesTheShortcutAsideAndCommitLeavesNoTrace) {
  Record* shortcut = Shortcut(L"Gone", target_);
  Prepare({shortcut}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  // Closes the installation, so that the later commit concerns the removal alone.
  CommitAll(journal);
  std::wstring path = PathOf(*shortcut);
  ASSERT_TRUE(Exists(path));

  Request(*shortcut, -1);
  // The folder's symbol changed since: the removal uses the saved path.
  SetSymbolValue(FindSymbolByName(db(), L"LinkFolder"), scratch() / L"Elsewhere");
  Record* removeAction = nullptr;
  ASSERT_EQ(Execute(rec::a118::kTag, &removeAction), kActionDone);
  EXPECT_EQ(PathOf(*shortcut), path);
  EXPECT_FALSE(Exists(path));
  // Until the commit the removal is just a rename, which is what makes a rollback possible. The
  // item already counts as not installed at this point.
  EXPECT_TRUE(Exists(path + L"._rb"));
  EXPECT_EQ(InstallStateOf(*shortcut), kItemNotInstalled);
  EXPECT_EQ(Trace(0x7401E), std::vector<std::string>{U(path) + "|" + U(path + L"._rb")});
  CommitAll(journal);
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + L"._rb"));
}

TEST_F(ShortcutTest, ARolledBackRemovalPutsTheShortcutBack) {
  Record* shortcut = Shortcut(L"Back", target_);
  Prepare({shortcut}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  // Without this commit the rollback below would undo the installation too, and no shortcut would
  // be left to find.
  CommitAll(journal);
  std::wstring path = PathOf(*shortcut);
  Request(*shortcut, -1);
  ASSERT_EQ(Execute(rec::a118::kTag), kActionDone);
  ASSERT_FALSE(Exists(path));
  RollbackAll(journal);
  // Loading the file as a link shows that the original content came back, not merely a file of
  // that name.
  LinkReadBack back = ReadLink(path);
  ASSERT_EQ(back.loaded, S_OK);
  EXPECT_TRUE(EqualIgnoreCase(back.target, target_));
  EXPECT_FALSE(Exists(path + L"._rb"));
}

TEST_F(ShortcutTest, AShortcutThatCannotBeSetAsideIsLeftAloneByTheRollbackOfItsRemoval) {
  Record* shortcut = Shortcut(L"Locked", target_);
  Prepare({shortcut}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  CommitAll(journal);
  std::wstring path = PathOf(*shortcut);
  Request(*shortcut, -1);
  {
    // An open handle without delete sharing keeps it from being moved.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A shortcut that cannot be moved does not fail the action: the result stays kActionDone and a
    // trace line tells of it.
    ASSERT_EQ(Execute(rec::a118::kTag), kActionDone);
    // The handle is closed before the rollback on purpose. Were it still open, it would also stop
    // a rollback that wrongly deletes the file, and the test would not notice.
    CloseHandle(h);
  }
  ASSERT_EQ(Trace(0x7A017).size(), 1u);
  EXPECT_EQ(Trace(0x7A017)[0].rfind(U(path) + "|" + U(path + L"._rb") + "|", 0), 0u) << Trace(0x7A017)[0];
  RollbackAll(journal);
  EXPECT_EQ(ReadLink(path).loaded, S_OK);
}

// Removal is requested as usual, but the mark on the item together with the keepMarked option
// overrides it. The file stays, and so does the state that the installation set.
TEST_F(ShortcutTest, KeptShortcutsStayUnderTheUpdateOption) {
  Record* shortcut = Shortcut(L"Marked", target_);
  Set(*shortcut, rec::insi::ItemFlags, kItemKeepMarked);
  Prepare({shortcut}, 1);
  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  CommitAll(journal);
  Request(*shortcut, -1);
  keepMarked = 1;
  ASSERT_EQ(Execute(rec::a118::kTag), kActionDone);
  EXPECT_TRUE(Exists(PathOf(*shortcut)));
  EXPECT_EQ(InstallStateOf(*shortcut), kItemInstalledNew);
}

TEST_F(ShortcutTest, AFailedRunIsRolledBackWithoutATrace) {
  // The first shortcut is made; the second one's folder is blocked by a file.
  Record* first = Shortcut(L"First", target_);
  // A plain file named "Blocked" makes it impossible to create the folder Blocked\Product, which
  // injects the failure without any change to the code under test.
  scratch().Write(L"Blocked", "a file where a folder should be");
  Symbol(L"BlockedFolder", scratch() / L"Blocked\\Product");
  Record* blockedFolder = Folder(L"BlockedFolder");
  Record* second = Shortcut(L"Second", target_, blockedFolder);
  Prepare({first, second}, 1);
  Record* action = nullptr;
  EXPECT_EQ(Execute(rec::a117::kTag, &action), kActionFault);
  EXPECT_EQ(InstallStateOf(*second), kItemFailed);
  EXPECT_EQ(Trace(0x7C00F).size(), 1u);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, 0x4u);
  ASSERT_EQ(messages.size(), 1u);  // the folder's message
  EXPECT_EQ(messages[0].id, 265u);
  // Record order decides which came first; the one made exists until the rollback.
  bool firstMade = InstallStateOf(*first) == kItemInstalledNew;
  EXPECT_EQ(Exists(LinkPath(L"First")), firstMade);
  // The link has to go before the folders: a folder that the run owns is removed only when it is
  // empty. Purging comes last and destroys the records that are finished.
  RollbackAll(journal);
  DiscardTrackedPaths(db(), false);
  PurgeTrackedPaths(db());
  EXPECT_FALSE(Exists(scratch() / L"Menu"));
  EXPECT_EQ(InstallStateOf(*first), kItemNotInstalled);
  EXPECT_EQ(ReadAll(scratch() / L"Blocked"), "a file where a folder should be");
}

TEST_F(ShortcutTest, CancellingStopsBeforeAnyShortcut) {
  Record* shortcut = Shortcut(L"Never", target_);
  Prepare({shortcut}, 1);
  // The handlers take the value -2 as a cancelled run. They ask before the first item, so neither
  // action touches a file.
  installStatus = -2;
  EXPECT_EQ(Execute(rec::a117::kTag), kActionCancelled);
  EXPECT_EQ(Execute(rec::a118::kTag), kActionCancelled);
  EXPECT_FALSE(Exists(LinkPath(L"Never")));
}

// The Start menu and the Startup folder of the user and of all users, through the
// predefined symbols a package's folders name.
class ShellLocationTest : public FolderItemsTest {
 protected:
  // Enters the table of predefined symbols as records, so that a reference such as
  // <ProgramMenuFolder> in a folder's value can be resolved. The process id in the group name
  // keeps test processes that run at the same time apart in the shared Start menu, for example
  // "VelTest 1234".
  void SetUp() override {
    FolderItemsTest::SetUp();
    for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
      RecordPtr record = CreateRecord(db(), rec::symb::kTag, NewRecordId());
      Set(*record, rec::symb::Number, row.number);
      Set(*record, rec::symb::Name, std::wstring(row.name));
      Mutable(*record, rec::symb::Value).defaultText = row.value;
      ASSERT_EQ(InsertRecord(db(), record), 0u);
    }
    group_ = L"VelTest " + std::to_wstring(GetCurrentProcessId());
  }
  // Runs after a failed assertion too, when the test did not get to its own uninstall. Each path
  // is tried both as a file and as a folder, and the call that does not fit simply fails.
  // RemoveDirectoryW takes empty folders only, so a shortcut has to come before the folder that
  // holds it.
  void TearDown() override {
    for (const std::wstring& path : cleanup_) {
      DeleteFileW(path.c_str());
      DeleteFileW((path + L"._rb").c_str());
      RemoveDirectoryW(path.c_str());
    }
    FolderItemsTest::TearDown();
  }
  // Asks the shell directly, which makes the expected paths independent of the symbols under test.
  // If the call fails the text is empty, and the caller checks for that.
  static std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
  }

  std::wstring group_;
  std::vector<std::wstring> cleanup_;  // files first, then folders
};

// The two desktops are left out: the tests share one prefix, whose desktop
// process watches those folders and, in the Wine of the tests, now and then
// fails on quick changes there (an access violation in its change handler),
// which takes the desktop of every other test with it.
TEST_F(ShellLocationTest, ShortcutsGoToTheStartMenuAndStartupOfEachScopeAndLeaveNoTrace) {
  struct Case {
    const wchar_t* symbol;
    int csidl;
    bool group;  // a program group folder of the product below it
  } cases[] = {
      {L"ProgramMenuFolder", CSIDL_PROGRAMS, true},
      {L"CommonProgramMenuFolder", CSIDL_COMMON_PROGRAMS, true},
      {L"StartupFolder", CSIDL_STARTUP, false},
      {L"CommonStartupFolder", CSIDL_COMMON_STARTUP, false},
  };
  std::wstring target = scratch().Write(L"App.exe", "MZ");
  std::vector<Record*> shortcuts, folders;
  std::vector<std::wstring> expected;
  for (const Case& c : cases) {
    std::wstring symbol = std::wstring(L"Shortcut_") + c.symbol;
    // Gives "<ProgramMenuFolder>\VelTest 1234" for a program group and plain "<StartupFolder>" for
    // a folder that is used as it is.
    std::wstring value = std::wstring(L"<") + c.symbol + L">" + (c.group ? L"\\" + group_ : L"");
    Symbol(symbol, value);
    // A program group is to be removed at uninstall, -1, while the Startup folder belongs to the
    // shell and is left alone, 0.
    Record* folder = Folder(symbol, c.group ? -1 : 0);
    folders.push_back(folder);
    Record* shortcut = Add(rec::shct::kTag);
    Set(*shortcut, rec::shct::FolderRef, folder->id);
    Mutable(*shortcut, rec::shct::ShortcutName).defaultText = group_ + L" " + c.symbol;
    Set(*shortcut, rec::shct::LinkTarget, target);
    Set(*shortcut, rec::shct::ShowCommand, SW_SHOWNORMAL);
    shortcuts.push_back(shortcut);
    std::wstring base = ShellFolder(c.csidl);
    ASSERT_FALSE(base.empty()) << U(c.symbol);
    std::wstring folderPath = c.group ? base + L"\\" + group_ : base;
    expected.push_back(folderPath + L"\\" + group_ + L" " + c.symbol + L".lnk");
    cleanup_.push_back(expected.back());
    // Just the product's own group may be listed here. The Startup folder itself must stay out,
    // since TearDown tries to remove what it finds in the list.
    if (c.group) cleanup_.push_back(folderPath);
  }
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  for (Record* shortcut : shortcuts) Request(*shortcut, 1);

  ASSERT_EQ(Execute(rec::a117::kTag), kActionDone);
  CommitAll(journal);
  // Ends the installing run: temporary paths are deleted, and owned ones stay on record for the
  // uninstall.
  FinishTrackedPaths(db(), 0);
  for (size_t i = 0; i < shortcuts.size(); ++i) {
    SCOPED_TRACE(U(cases[i].symbol));
    EXPECT_TRUE(EqualIgnoreCase(Get(*shortcuts[i], rec::shct::ShortcutPath), expected[i]))
        << U(Get(*shortcuts[i], rec::shct::ShortcutPath));
    LinkReadBack back = ReadLink(expected[i]);
    ASSERT_EQ(back.loaded, S_OK);
    EXPECT_TRUE(EqualIgnoreCase(back.target, target));
  }

  // The uninstall: shortcuts, then the program groups.
  for (Record* shortcut : shortcuts) Request(*shortcut, -1);
  // Uses the value each folder was created with, so the groups are removed and the Startup folders
  // get no request.
  for (Record* folder : folders) Request(*folder, Get(*folder, rec::insi::RemoveAction));
  ASSERT_EQ(Execute(rec::a118::kTag), kActionDone);
  ASSERT_EQ(Execute(rec::a136::kTag), kActionDone);
  CommitAll(journal);
  // The commit has already deleted the set-aside copies, so nothing of the shortcuts is left in
  // the groups. The argument true includes the paths of earlier runs, as an uninstall needs.
  DiscardTrackedPaths(db(), true);
  for (size_t i = 0; i < shortcuts.size(); ++i) {
    SCOPED_TRACE(U(cases[i].symbol));
    EXPECT_FALSE(Exists(expected[i]));
    EXPECT_FALSE(Exists(expected[i] + L"._rb"));
    if (cases[i].group) EXPECT_FALSE(Exists(ShellFolder(cases[i].csidl) + L"\\" + group_));
    // The shell's own folders have to survive, whether or not a group was removed below them.
    EXPECT_TRUE(IsFolder(ShellFolder(cases[i].csidl)));
  }
}

}  // namespace
}  // namespace vel::testing
