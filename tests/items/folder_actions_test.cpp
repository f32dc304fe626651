// Folder items: path resolution from symbols, a135 creating the folders to
// install (tracked so that a rollback or uninstall takes out exactly what it
// made), a136 removing them by their removal codes and retrying at commit,
// and a run rolled back after an injected failure.
#include "items/folder_actions.h"

#include "items/folder_create.h"
#include "items/folder_remove.h"
#include "tests/items/folder_test_support.h"

namespace vel::testing {
namespace {

// Registered during static initialisation, before the first test starts. Most tests then keep to
// one order: symbols and folder records are added, the database is indexed, ResolveFolderPaths
// fills in the paths, the requests are set and a135 or a136 runs. What an action leaves open is
// settled afterwards through the journal and the tracked paths, which the later tests drive by
// hand.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FolderEnvironment);

// Adds short ways to get a folder that is yet to be resolved and one that looks installed already.
class FolderActionsTest : public FolderItemsTest {
 protected:
  // A folder at scratch\name through a symbol of its own.
  Record* At(const std::wstring& name, int32_t removeAction = -1, uint32_t flags = 0) {
    // Backslashes become underscores, so "owned\a" gives the symbol "F_owned_a". A symbol for each
    // name keeps the folders' paths independent of each other.
    std::wstring symbol = L"F_" + name;
    for (wchar_t& c : symbol) {
      if (c == L'\\') c = L'_';
    }
    Symbol(symbol, scratch() / name);
    return Folder(symbol, removeAction, flags);
  }
  // The path is filled in by ResolveFolderPaths, so ask for it after that call.
  static const std::wstring& PathOf(const Record& folder) { return Get(folder, rec::fldr::FolderPath); }
  // Puts the record in the state an earlier install would have left; nothing is created on the
  // disk.
  static void Installed(Record& folder, const std::wstring& path) {
    Set(folder, rec::fldr::FolderPath, path);
    SetInstallState(folder, kItemInstalledNew);
  }
};

TEST_F(FolderActionsTest, TheHandlerTablesAreBoundToTheirActionTypes) {
  Record* create = Add(rec::a135::kTag);
  Record* remove = Add(rec::a136::kTag);
  ASSERT_NE(HandlersOf(*create), nullptr);
  ASSERT_NE(HandlersOf(*remove), nullptr);
  // a135 has no handlers of its own for commit and rollback, because the folders it made are
  // settled through the tracked paths. a136 needs Commit to retry the removals it had to postpone.
  EXPECT_EQ(HandlersOf(*create)->Commit, nullptr);
  EXPECT_EQ(HandlersOf(*create)->Rollback, nullptr);
  EXPECT_NE(HandlersOf(*remove)->Commit, nullptr);
  EXPECT_EQ(HandlersOf(*remove)->Rollback, nullptr);
}

TEST_F(FolderActionsTest, ResolutionCleansTheSymbolsValueWritesItBackAndSortsParentsFirst) {
  Record* base = Symbol(L"AppFolder", scratch().path() + L"/App|1\\\\");
  Symbol(L"DataFolder", L"<AppFolder>\\Data");
  // Added before its parent, so the order checked below has to come from the sort and not from the
  // order of the records.
  Record* data = Folder(L"DataFolder");
  Record* app = Folder(L"AppFolder");
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  std::wstring appPath = scratch().path() + L"\\App_1\\";
  EXPECT_EQ(PathOf(*app), appPath);
  EXPECT_EQ(GetSymbolText(*base), appPath);
  // Resolved in the order of the symbol names: "DataFolder" saw the cleaned value.
  EXPECT_EQ(PathOf(*data), appPath + L"Data");
  ASSERT_EQ(db().folders.Count(), 2u);
  EXPECT_EQ(db().folders.Get(0), app);
  EXPECT_EQ(db().folders.Get(1), data);
  EXPECT_EQ(Trace(0x70001), (std::vector<std::string>{"AppFolder|" + U(appPath), "DataFolder|" + U(appPath) + "Data"}));
}

// Both records name the same symbol and start from the same old path; the install state alone
// decides which of them moves.
TEST_F(FolderActionsTest, AnInstalledFolderStaysWhereItIsWhileAnUninstalledOneFollowsItsSymbol) {
  Symbol(L"AppFolder", scratch() / L"moved");
  Record* installed = Folder(L"AppFolder");
  Record* notInstalled = Folder(L"AppFolder");
  Installed(*installed, scratch() / L"original");
  Set(*notInstalled, rec::fldr::FolderPath, scratch() / L"original");
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  EXPECT_EQ(PathOf(*installed), scratch() / L"original");
  EXPECT_EQ(PathOf(*notInstalled), scratch() / L"moved");
}

TEST_F(FolderActionsTest, AMissingSymbolFailsResolution) {
  Folder(L"NoSuchSymbol");
  Index();
  EXPECT_FALSE(ResolveFolderPaths(db()));
  EXPECT_EQ(Trace(0x7C028), std::vector<std::string>{"NoSuchSymbol"});
}

TEST_F(FolderActionsTest, AParentThatNamesNoFolderFailsResolutionAndAPresentOneIsLinked) {
  Symbol(L"AppFolder", scratch().path());
  Record* parent = Folder(L"AppFolder");
  // The three folders share a symbol and differ just in their parent reference: none, a real
  // record, and an id that no record has.
  Record* child = Folder(L"AppFolder", -1, 0, parent->id);
  Record* orphan = Folder(L"AppFolder", -1, 0, 0xABCDEF0123ull);
  Index();
  // The parent links exist as soon as the database is indexed, before a path is resolved.
  EXPECT_EQ(ParentFolder(*child), parent);
  EXPECT_EQ(ParentFolder(*parent), nullptr);
  EXPECT_EQ(ParentFolder(*orphan), nullptr);
  EXPECT_FALSE(ResolveFolderPaths(db()));
  // The trace names the symbol and the missing parent's id in hex, without leading zeros.
  EXPECT_EQ(Trace(0x7C036), std::vector<std::string>{"AppFolder|ABCDEF0123"});
  EXPECT_TRUE(PathOf(*orphan).empty());
}

TEST_F(FolderActionsTest, CreatingTracksWhatWasMadeByRemovalCodeAndTemporaryFlag) {
  struct Case {
    const wchar_t* name;
    int32_t removeAction;
    uint32_t flags;
    int32_t state;
  } cases[] = {
      {L"owned\\a", -1, 0, kTrackOwned},
      {L"temporary\\a", -3, kFolderFlagTemporary, kTrackTemporary},
      {L"kept\\a", 0, kFolderFlagTemporary, kTrackKept},
  };
  std::vector<Record*> folders;
  for (const Case& c : cases) folders.push_back(At(c.name, c.removeAction, c.flags));
  Record* notRequested = At(L"other");
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  for (Record* folder : folders) Request(*folder, 1);
  ASSERT_EQ(Execute(rec::a135::kTag), kActionDone);
  EXPECT_FALSE(Exists(PathOf(*notRequested)));
  EXPECT_EQ(InstallStateOf(*notRequested), kItemNotInstalled);
  for (size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(U(cases[i].name));
    EXPECT_TRUE(IsFolder(PathOf(*folders[i])));
    EXPECT_EQ(InstallStateOf(*folders[i]), kItemInstalledNew);
    int tracked = 0;
    for (Record* record : db().trackedPaths) {
      // Cutting two characters takes "\a" off the path, so "...\owned\a" is searched for as
      // "...\owned". A match at position 0 then finds the tracked entries of both the folder and
      // its parent.
      if (FindIgnoreCase(Get(*record, rec::fsta::Path), PathOf(*folders[i]).substr(0, PathOf(*folders[i]).size() - 2)) ==
          0) {
        ++tracked;
        EXPECT_EQ(TrackStateOf(*record), cases[i].state);
      }
    }
    EXPECT_EQ(tracked, 2);  // the folder and its parent, both created
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(failures.empty());
}

TEST_F(FolderActionsTest, AFileInTheWayShowsMessage265AndIsReportedAsAFileFailure) {
  // Both passes use one database, so the folders of the first pass are set to request 0 before the
  // second; otherwise a135 would take them up again and spoil the counts of messages and failures.
  std::vector<Record*> earlier;
  for (bool stops : {true, false}) {
    SCOPED_TRACE(stops);
    for (Record* folder : earlier) Request(*folder, 0);
    failuresStop = stops;
    failures.clear();
    messages.clear();
    std::wstring name = stops ? L"taken1" : L"taken2";
    std::wstring file = scratch().Write(name, "x");
    // The record resolves to the very path where the file was just written.
    Record* blocked = At(name);
    Record* next = At(name + L"_next");
    Index();
    ASSERT_TRUE(ResolveFolderPaths(db()));
    Request(*blocked, 1);
    Request(*next, 1);
    earlier = {blocked, next};
    // With failuresStop set, the first failure cancels the run and the next folder is not reached.
    // Without it the run goes on, creates that folder and ends as done.
    EXPECT_EQ(Execute(rec::a135::kTag), stops ? kActionCancelled : kActionDone);
    EXPECT_EQ(InstallStateOf(*blocked), kItemFailed);
    EXPECT_EQ(IsFolder(PathOf(*next)), !stops);  // sorted after the blocked one
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kStringFolderNotCreated);
    EXPECT_EQ(messages[0].style & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONERROR | MB_OK));
    EXPECT_EQ(messages[0].text, file);
    // 80 is ERROR_FILE_EXISTS, which Windows gives when a file already has the folder's name.
    EXPECT_EQ(messages[0].error, 80ul);
    EXPECT_FALSE(messages[0].detail.empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].classes, 0x1u);
    EXPECT_TRUE(failures[0].show);
  }
}

// Creating by id works outside the action: the folder needs a resolved path but no request, and
// its missing parent "byid" is made along with it.
TEST_F(FolderActionsTest, CreateFolderByIdNeedsAFolderRecord) {
  Record* folder = At(L"byid\\x");
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  EXPECT_EQ(CreateFolderById(db(), 0x123456789ull), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(CreateFolderById(db(), folder->id), 0u);
  EXPECT_TRUE(IsFolder(PathOf(*folder)));
}

TEST_F(FolderActionsTest, RemovalFollowsTheRemovalCode) {
  struct Case {
    const wchar_t* name;
    int32_t removeAction;
    bool withSubfolder;
    bool removed;
  } cases[] = {
      {L"empty_only", -1, false, false},     // a file inside keeps it
      {L"files", -2, false, true},           // the files go first
      {L"files_sub", -2, true, false},       // a subfolder keeps it
      {L"everything", -3, true, true},
      {L"leave4", -4, false, false},
      {L"leave6", -6, false, false},
  };
  std::vector<Record*> folders;
  for (const Case& c : cases) {
    Record* folder = At(c.name, c.removeAction);
    CreateDirectoryW((scratch() / c.name).c_str(), nullptr);
    // Each folder starts with a file inside, so code -1 cannot succeed, -2 succeeds where there is
    // no subfolder, and -3 clears the whole tree.
    scratch().Write(std::wstring(c.name) + L"\\file.txt", "x");
    if (c.withSubfolder) {
      CreateDirectoryW((scratch() / c.name + L"\\sub").c_str(), nullptr);
      scratch().Write(std::wstring(c.name) + L"\\sub\\deep.txt", "x");
    }
    folders.push_back(folder);
  }
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  for (Record* folder : folders) {
    SetInstallState(*folder, kItemInstalledNew);
    // The requested action is the authored removal code, which tells a136 how much it may delete.
    Request(*folder, Get(*folder, rec::insi::RemoveAction));
  }
  ASSERT_EQ(Execute(rec::a136::kTag), kActionDone);
  for (size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(U(cases[i].name));
    EXPECT_EQ(Exists(PathOf(*folders[i])), !cases[i].removed);
    // Codes below -3 are not touched by a136 at all, so leave4 and leave6 keep their installed
    // state. A folder that was tried and could not go is left as pending for the commit.
    bool visited = cases[i].removeAction >= -3;
    int32_t state = !visited ? kItemInstalledNew : cases[i].removed ? kItemNotInstalled : kItemRemovalPending;
    EXPECT_EQ(InstallStateOf(*folders[i]), state);
  }
  EXPECT_EQ(Trace(0x70039).size(), 2u);
  // One trace for each folder that could not be removed: empty_only because of its file, files_sub
  // because of its subfolder.
  EXPECT_EQ(Trace(0x7A00E).size(), 2u);
}

TEST_F(FolderActionsTest, LitterFilesNeverKeepAFolderAndAMissingFolderCountsAsRemoved) {
  std::wstring folder = scratch() / L"shown";
  CreateDirectoryW(folder.c_str(), nullptr);
  scratch().Write(L"shown\\.DS_Store", "x");
  scratch().Write(L"shown\\thumbs.db", "x");
  // kRemoveTreeEmpty allows no ordinary files to be deleted, yet the two litter files do not count
  // as contents and go with the folder.
  EXPECT_EQ(RemoveFolderTree(folder, kRemoveTreeEmpty), 0u);
  EXPECT_FALSE(Exists(folder));
  EXPECT_EQ(RemoveFolderTree(folder, kRemoveTreeEmpty), 0u);
  // Here the parent is missing as well, for which Windows has a different error code than for a
  // missing last part; both have to count as success.
  EXPECT_EQ(RemoveFolderTree(scratch() / L"no\\such", kRemoveTreeFiles | kRemoveTreeSubfolders), 0u);
  EXPECT_EQ(Trace(0x7400B).size(), 3u);
}

TEST_F(FolderActionsTest, TheFirstFailingDeletionStopsTheWalk) {
  std::wstring folder = scratch() / L"busy";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  std::wstring locked = scratch().Write(L"busy\\sub\\open.dll", "x");
  // Share mode 0 keeps others from opening or deleting the file while the handle is held, so the
  // walk fails deep in the tree.
  HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD error = RemoveFolderTree(folder, kRemoveTreeFiles | kRemoveTreeSubfolders);
  // Closed before the checks, so that the handle does not outlive a failed one and block the
  // clean-up.
  CloseHandle(h);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Exists(locked));
  // The trace names the folder the walk was started on, not the locked file; 32 is
  // ERROR_SHARING_VIOLATION.
  EXPECT_EQ(Trace(0x7A00E).back(), U(folder) + "|32");
}

TEST_F(FolderActionsTest, APostponedRemovalIsRetriedAtCommitWhenTheSubfolderIsGone) {
  // Two folders that cannot go yet: code -2 is held up by the subfolder, code -1 by the user's
  // file.
  Record* outer = At(L"outer", -2);
  CreateDirectoryW((scratch() / L"outer").c_str(), nullptr);
  CreateDirectoryW((scratch() / L"outer\\later").c_str(), nullptr);
  Record* kept = At(L"kept", -1);
  CreateDirectoryW((scratch() / L"kept").c_str(), nullptr);
  scratch().Write(L"kept\\user.txt", "x");
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  Request(*outer, -2);
  Request(*kept, -1);
  ASSERT_EQ(Execute(rec::a136::kTag), kActionDone);
  EXPECT_EQ(InstallStateOf(*outer), kItemRemovalPending);
  EXPECT_EQ(InstallStateOf(*kept), kItemRemovalPending);
  RemoveDirectoryW((scratch() / L"outer\\later").c_str());  // a later action removes what held it
  CommitAll(journal);
  EXPECT_FALSE(Exists(PathOf(*outer)));
  EXPECT_TRUE(Exists(scratch() / L"kept\\user.txt"));  // only when empty
  EXPECT_EQ(InstallStateOf(*outer), kItemNotInstalled);
  // The retry at commit is the last one. "kept" still exists with its file, but its record no
  // longer counts as installed or pending.
  EXPECT_EQ(InstallStateOf(*kept), kItemNotInstalled);
  EXPECT_EQ(Trace(0x7003A), (std::vector<std::string>{U(PathOf(*outer)), U(PathOf(*kept))}));
}

TEST_F(FolderActionsTest, KeptItemsStayUnderTheUpdateOption) {
  Record* marked = At(L"marked", -3);
  CreateDirectoryW((scratch() / L"marked").c_str(), nullptr);
  // The mark on the item does nothing by itself; the folder stays when the keepMarked option is on
  // as well.
  Set(*marked, rec::insi::ItemFlags, kItemKeepMarked);
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  Request(*marked, -3);
  keepMarked = 1;
  ASSERT_EQ(Execute(rec::a136::kTag), kActionDone);
  EXPECT_TRUE(IsFolder(PathOf(*marked)));
  keepMarked = 0;
  // The same record with the same request now goes, which shows that nothing but the option held
  // it back.
  ASSERT_EQ(Execute(rec::a136::kTag), kActionDone);
  EXPECT_FALSE(Exists(PathOf(*marked)));
}

TEST_F(FolderActionsTest, CancellingStopsBeforeTheNextFolder) {
  Record* folder = At(L"never");
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  Request(*folder, 1);
  // The actions take a status of -2 as a cancelled run. a135 must notice it before it creates the
  // requested folder, and a136 gives the same result.
  installStatus = -2;
  EXPECT_EQ(Execute(rec::a135::kTag), kActionCancelled);
  EXPECT_FALSE(Exists(PathOf(*folder)));
  EXPECT_EQ(Execute(rec::a136::kTag), kActionCancelled);
}

TEST_F(FolderActionsTest, AFailedRunIsRolledBackAndAnUninstallLeavesNoTrace) {
  // The first folder is made, the second is blocked by a file: the run stops.
  Record* made = At(L"product\\bin");
  scratch().Write(L"product_blocked", "x");
  // The parent of this folder is a file, so it cannot be created. It sorts after product\bin,
  // which is therefore on the disk when the run stops.
  Record* blocked = At(L"product_blocked\\x");
  Index();
  ASSERT_TRUE(ResolveFolderPaths(db()));
  Request(*made, 1);
  Request(*blocked, 1);
  EXPECT_EQ(Execute(rec::a135::kTag), kActionCancelled);
  EXPECT_TRUE(IsFolder(PathOf(*made)));
  // The order of a failed run: the journal is rolled back first, then the tracked folders are
  // discarded, then their records are purged. As a135 has no Rollback handler, product\bin is
  // taken out by the discarding step, and so is "product", which has no folder record of its own.
  RollbackAll(journal);
  DiscardTrackedPaths(db(), false);
  PurgeTrackedPaths(db());
  EXPECT_FALSE(Exists(scratch() / L"product"));
  EXPECT_EQ(db().trackedPaths.Count(), 0u);

  // Installed and committed, then removed with everything inside.
  SetInstallState(*blocked, kItemNotInstalled);
  Request(*blocked, 0);
  ASSERT_EQ(Execute(rec::a135::kTag), kActionDone);
  CommitAll(journal);
  // After a successful run the tracked paths are finished instead of discarded, so the folder
  // survives the purge.
  FinishTrackedPaths(db(), 0);
  PurgeTrackedPaths(db());
  ASSERT_TRUE(IsFolder(PathOf(*made)));
  scratch().Write(L"product\\bin\\app.exe", "x");
  // The folder was made under code -1, which would leave it in place because of app.exe; -3 lets
  // the contents go too.
  Set(*made, rec::insi::RemoveAction, -3);
  Request(*made, -3);
  ASSERT_EQ(Execute(rec::a136::kTag), kActionDone);
  CommitAll(journal);
  // Passed as true for an uninstall, where the rollback above passed false. a136 works on
  // product\bin; its parent is known just as a tracked path and has to go as well.
  DiscardTrackedPaths(db(), true);
  PurgeTrackedPaths(db());
  EXPECT_FALSE(Exists(scratch() / L"product"));
  EXPECT_EQ(db().trackedPaths.Count(), 0u);
}

}  // namespace
}  // namespace vel::testing
