// Placing files through a115 with external sources: a new file, a replaced
// file with its "._tm" and "._rb" companions, commit deleting the set-aside
// copy and rollback restoring the old content, a kept file, a target in use
// (the question, Retry, rename at restart, the deferred replace), temporary
// files, ".local" files, the restart flag, and the set-aside copy put back
// when the move fails.
#include "items/file_place.h"

#include "items/file_decide.h"
#include "items/file_install_step.h"
#include "items/file_paths.h"
#include "engine/product_records.h"
#include "items/item_actions.h"
#include "tests/items/file_test_support.h"

namespace vel::testing {
namespace {

// The tests put source files and existing targets on disk, describe them as records, call Index
// once the records are complete, and then run the a115 action. What the action did is checked on
// disk, in the record's install state, in the trace and in the fixture's counters for messages,
// failures and restarts. Many tests go on to Commit or Rollback with the action record that
// Execute returned, or to FinishTrackedPaths, which hands waiting renames to the system. Files
// held open by the test itself stand for targets in use.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FileEnvironment);

class FilePlaceTest : public FileItemsTest {
 protected:
  void SetUp() override {
    FileItemsTest::SetUp();
    sourceFolder = scratch() / L"source";
    CreateDirectoryW(sourceFolder.c_str(), nullptr);
    // Only the record is made here. The App directory is not created on disk, so a test without an
    // existing file also makes the action create the folder.
    folder_ = Folder(scratch() / L"App");
  }
  // An external file whose source holds content.
  Record* External(const std::wstring& name, const std::string& content, int32_t code = 5, uint32_t flags = 0) {
    WriteText(sourceFolder + L"\\" + name, content);
    Record* file = File(*folder_, name, code, -3, flags | kFileExternal);
    // The code is both the record's install code and the requested action: 5 places the file in
    // these tests, while 1 leaves an existing one alone.
    Request(*file, code);
    return file;
  }
  std::wstring Target(const std::wstring& name) const { return scratch() / (L"App\\" + name); }
  void Existing(const std::wstring& name, const std::string& content) {
    // Fails harmlessly when the folder is there already, so a test can call this for several
    // files.
    CreateDirectoryW((scratch() / L"App").c_str(), nullptr);
    ASSERT_TRUE(WriteText(Target(name), content));
  }

  Record* folder_ = nullptr;

 public:
  // Public because the answer callback reaches it through a FilePlaceTest reference. Each test
  // body is a class derived from the fixture, and C++ does not let a derived class use a protected
  // member through a reference to its base.
  UniqueHandle busy_;
};

TEST_F(FilePlaceTest, ANewFileIsPlacedInItsCreatedFolderAndRollbackRemovesIt) {
  Record* file = External(L"new.txt", "new content");
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionDone);
  EXPECT_EQ(ReadAll(Target(L"new.txt")), "new content");
  EXPECT_FALSE(Exists(Target(L"new.txt._tm")));
  EXPECT_FALSE(Exists(Target(L"new.txt._rb")));
  EXPECT_EQ(InstallStateOf(*file), kItemInstalledNew);
  EXPECT_EQ(Trace(0x7204E).size(), 1u);
  EXPECT_EQ(Trace(0x7403B).size(), 1u);
  // Progress advances by the size recorded for the file, so one placed file adds exactly its
  // ByteSize.
  EXPECT_EQ(progress, 0u + Get(*file, rec::file::ByteSize));
  EXPECT_EQ(events, (std::vector<uint32_t>{kEventInstallFilesBegin, kEventInstallFilesEnd}));
  ASSERT_EQ(ChangedItems(*action).Count(), 1u);

  Rollback(*action, db());
  EXPECT_FALSE(Exists(Target(L"new.txt")));
  EXPECT_EQ(InstallStateOf(*file), kItemNotInstalled);
}

TEST_F(FilePlaceTest, AReplacedFileIsSetAsideUntilCommitDeletesTheCopy) {
  Existing(L"app.exe", "old content");
  Record* file = External(L"app.exe", "new content");
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionDone);
  EXPECT_EQ(ReadAll(Target(L"app.exe")), "new content");
  EXPECT_EQ(ReadAll(Target(L"app.exe._rb")), "old content");
  EXPECT_FALSE(Exists(Target(L"app.exe._tm")));
  EXPECT_EQ(InstallStateOf(*file), kItemInstalledReplaced);
  // The record remembers where the old file went; the copy has to stay there until commit deletes
  // it or rollback moves it back.
  EXPECT_EQ(ItemFields(*file).SetAsidePath, Target(L"app.exe._rb"));
  ASSERT_EQ(Trace(0x7403C).size(), 1u);

  Commit(*action, db());
  EXPECT_FALSE(Exists(Target(L"app.exe._rb")));
  EXPECT_EQ(ReadAll(Target(L"app.exe")), "new content");
  EXPECT_EQ(Trace(0x7403D).size(), 1u);
}

TEST_F(FilePlaceTest, AnOlderReadOnlySetAsideCopyGivesWayToTheNewOne) {
  // What an earlier, interrupted run left: the older copy is replaced, and
  // rollback still brings back the file that was there before this run.
  Existing(L"app.exe", "old content");
  Existing(L"app.exe._rb", "older run");
  // Windows refuses to delete a read-only file, so the leftover copy cannot simply be deleted or
  // overwritten as it is.
  SetFileAttributesW(Target(L"app.exe._rb").c_str(), FILE_ATTRIBUTE_READONLY);
  Record* file = External(L"app.exe", "new content");
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionDone);
  EXPECT_EQ(ReadAll(Target(L"app.exe")), "new content");
  EXPECT_EQ(ReadAll(Target(L"app.exe._rb")), "old content");
  EXPECT_EQ(ItemFields(*file).SetAsidePath, Target(L"app.exe._rb"));
  EXPECT_TRUE(Trace(0x7A03E).empty());
  Rollback(*action, db());
  EXPECT_EQ(ReadAll(Target(L"app.exe")), "old content");
  EXPECT_FALSE(Exists(Target(L"app.exe._rb")));
}

TEST_F(FilePlaceTest, ACancelledRunPlacesNoFile) {
  External(L"never.txt", "content");
  Index();
  // Set before the action starts, so the file must not be placed and no temporary copy may be left
  // behind.
  installStatus = -2;
  EXPECT_EQ(Execute(rec::a115::kTag), kActionCancelled);
  EXPECT_FALSE(Exists(Target(L"never.txt")));
  EXPECT_FALSE(Exists(Target(L"never.txt._tm")));
}

TEST_F(FilePlaceTest, RollbackOfAReplacementRestoresTheOldContent) {
  Existing(L"app.exe", "old content");
  Record* file = External(L"app.exe", "new content");
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionDone);
  Rollback(*action, db());
  EXPECT_EQ(ReadAll(Target(L"app.exe")), "old content");
  EXPECT_FALSE(Exists(Target(L"app.exe._rb")));
  // The state tells whether this product's file is installed. It goes back to not installed
  // although a file with the old content is in place again.
  EXPECT_EQ(InstallStateOf(*file), kItemNotInstalled);
  EXPECT_EQ(Trace(0x7401B).size(), 1u);
}

TEST_F(FilePlaceTest, AKeptFileIsCountedAsInstalledAndLeftAloneByRollback) {
  Existing(L"kept.txt", "the user's");
  Record* file = External(L"kept.txt", "ours", 1, kFileShared);
  Shared(*file);
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionDone);
  EXPECT_EQ(ReadAll(Target(L"kept.txt")), "the user's");
  EXPECT_EQ(InstallStateOf(*file), kItemKeptExisting);
  // The kept file still gains a reference, as the product now relies on it. Rollback takes that
  // reference back from 1 to 0 but must not touch the file, which was there before the run.
  EXPECT_EQ(SharedDllCount(*file), 1u);
  EXPECT_TRUE(Trace(0x7403B).empty());  // nothing copied

  Rollback(*action, db());
  EXPECT_EQ(ReadAll(Target(L"kept.txt")), "the user's");
  EXPECT_EQ(SharedDllCount(*file), 0u);
}

TEST_F(FilePlaceTest, ATargetInUseIsAskedAboutAndThenReplacedAtTheNextRestart) {
  Existing(L"busy.dll", "old");
  Record* file = External(L"busy.dll", "new");
  Index();
  // Share mode 0 makes other attempts to open, move or delete the file fail with a sharing
  // violation for as long as the handle is open.
  UniqueHandle busy(CreateFileW(Target(L"busy.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(busy);
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  // The handle has to be closed first, or the test's own reading of the file below would fail as
  // well.
  busy.reset();

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 256u);
  EXPECT_EQ(messages[0].style, 0x35u);
  EXPECT_EQ(messages[0].defaultAnswer, IDCANCEL);
  EXPECT_EQ(messages[0].target, Target(L"busy.dll"));
  EXPECT_EQ(deferredReplace, 1u);
  // The state already says replaced although the old content is still in place: the new content
  // waits in the "._tm" file for the restart.
  EXPECT_EQ(InstallStateOf(*file), kItemInstalledReplaced);
  EXPECT_EQ(ReadAll(Target(L"busy.dll")), "old");
  EXPECT_EQ(Trace(0x76000).size(), 1u);
  // The waiting rename is kept as a tracked record, with the temporary copy as Path and the real
  // file as TargetPath.
  Record* tracked = FindRecord(db(), Get(*file, rec::file::TrackedRef), rec::fsta::kTag);
  ASSERT_NE(tracked, nullptr);
  EXPECT_EQ(TrackStateOf(*tracked), kTrackRenameAtRestart);
  EXPECT_EQ(Get(*tracked, rec::fsta::Path), Target(L"busy.dll._tm"));
  EXPECT_EQ(Get(*tracked, rec::fsta::TargetPath), Target(L"busy.dll"));

  // The run's end hands the rename to the system.
  EXPECT_EQ(FinishTrackedPaths(db(), 0), 1u);
  bool found = false;
  for (const auto& [source, destination] : PendingRenames()) {
    // The source has to match in full, while the destination is only searched for the path because
    // it can carry a prefix of its own.
    if (EqualIgnoreCase(source, L"\\??\\" + Target(L"busy.dll._tm")) &&
        FindIgnoreCase(destination, Target(L"busy.dll")) != std::wstring::npos) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(FilePlaceTest, RollbackOfAFileWaitingForTheRestartLeavesTheOldFileInPlace) {
  Existing(L"busy.dll", "old");
  Record* file = External(L"busy.dll", "new");
  Index();
  UniqueHandle busy(CreateFileW(Target(L"busy.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionDone);
  Rollback(*action, db());
  // Dropping the tracked paths belongs to undoing the run: the "._tm" copy must be gone and no
  // rename may reach the system. The target stays locked through both steps, so the old file has
  // to survive without being moved.
  DiscardTrackedPaths(db(), false);
  busy.reset();
  EXPECT_EQ(ReadAll(Target(L"busy.dll")), "old");
  EXPECT_FALSE(Exists(Target(L"busy.dll._tm")));
  EXPECT_EQ(InstallStateOf(*file), kItemNotInstalled);
  for (const auto& [source, destination] : PendingRenames()) {
    // A search for the target path also finds "busy.dll._tm", so one check covers the file and its
    // temporary copy.
    EXPECT_EQ(FindIgnoreCase(source, Target(L"busy.dll")), std::wstring::npos) << Utf8(source);
  }
}

TEST_F(FilePlaceTest, UnderQuietLevelTwoTheDefaultAnswerDefersTheFile) {
  // The run's message box answers by default when quiet; without one the
  // engine gives the default answer too.
  EngineHost().messageBox = nullptr;
  EngineHost().quietLevel = [] { return 2u; };
  Existing(L"busy.dll", "old");
  External(L"busy.dll", "new");
  Index();
  UniqueHandle busy(CreateFileW(Target(L"busy.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  busy.reset();
  EXPECT_EQ(deferredReplace, 1u);
  EXPECT_EQ(FinishTrackedPaths(db(), 0), 1u);
  bool found = false;
  for (const auto& [source, destination] : PendingRenames()) {
    found = found || (EqualIgnoreCase(source, L"\\??\\" + Target(L"busy.dll._tm")) &&
                      FindIgnoreCase(destination, Target(L"busy.dll")) != std::wstring::npos);
  }
  EXPECT_TRUE(found);
}

TEST_F(FilePlaceTest, WithLockedFilesDeferredByTheProductNobodyIsAsked) {
  // With this product flag the file goes straight to the deferred replace, so the message list
  // stays empty.
  Product(kProductDeferLockedFiles | 0);
  Existing(L"busy.dll", "old");
  External(L"busy.dll", "new");
  Index();
  UniqueHandle busy(CreateFileW(Target(L"busy.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(deferredReplace, 1u);
}

TEST_F(FilePlaceTest, RetryAfterTheFileWasClosedPlacesItAtOnce) {
  Existing(L"busy.dll", "old");
  Record* file = External(L"busy.dll", "new");
  Index();
  // Held in the fixture and not in a local variable, so that the callback can close it while the
  // question is being asked.
  busy_.reset(CreateFileW(Target(L"busy.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  answer = [](FileItemsTest& test) {
    static_cast<FilePlaceTest&>(test).busy_.reset();
    return IDRETRY;
  };
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  // One message proves that the second attempt succeeded. Nothing is deferred then, and the record
  // refers to no tracked path.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(ReadAll(Target(L"busy.dll")), "new");
  EXPECT_EQ(deferredReplace, 0u);
  EXPECT_EQ(Get(*file, rec::file::TrackedRef), 0u);
}

TEST_F(FilePlaceTest, ATemporaryFileInUseFailsAndIsTrackedForDeletionOtherwise) {
  Existing(L"busy.tmp", "old");
  Record* busyFile = External(L"busy.tmp", "new", 5, kFileTemporary);
  Record* freeFile = External(L"free.tmp", "new", 5, kFileTemporary);
  // Lets the action go on after the busy file fails, so that the free one is still placed in the
  // same run.
  failuresStop = false;
  Index();
  UniqueHandle busy(CreateFileW(Target(L"busy.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  busy.reset();
  // A temporary file is not deferred to the restart like an ordinary one: it fails, its "._tm"
  // copy is removed and the old content stays.
  EXPECT_EQ(InstallStateOf(*busyFile), kItemFailed);
  EXPECT_FALSE(Exists(Target(L"busy.tmp._tm")));
  EXPECT_EQ(ReadAll(Target(L"busy.tmp")), "old");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, 1u);

  Record* tracked = FindRecord(db(), Get(*freeFile, rec::file::TrackedRef), rec::fsta::kTag);
  ASSERT_NE(tracked, nullptr);
  // The placed temporary file is tracked under its final path, so that it can be deleted later.
  EXPECT_EQ(TrackStateOf(*tracked), kTrackTemporary);
  EXPECT_EQ(Get(*tracked, rec::fsta::Path), Target(L"free.tmp"));
  EXPECT_FALSE(Exists(Target(L"free.tmp._rb")));
  EXPECT_EQ(Trace(0x76004).size(), 1u);
}

TEST_F(FilePlaceTest, LocalFilesAttributesAndTheRestartFlag) {
  Record* file = External(L"lib.dll", "x", 5, kFileMakeLocal | kFileNeedsRestart);
  Set(*file, rec::file::FileAttributes, uint32_t{FILE_ATTRIBUTE_READONLY});
  Index();
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  EXPECT_TRUE(Exists(Target(L"lib.dll.local")));
  // The ".local" companion counts by its presence alone, so it is empty. The flag set on the
  // record notes that this product made it.
  EXPECT_EQ(ReadAll(Target(L"lib.dll.local")), "");
  EXPECT_TRUE(Get(*file, rec::file::FileFlags) & kFileLocalMade);
  EXPECT_TRUE(GetFileAttributesW(Target(L"lib.dll").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(rebootNeeded, 1u);
  // A read-only file cannot be deleted, which would get in the way of clearing the scratch folder.
  SetFileAttributesW(Target(L"lib.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilePlaceTest, AFailedMovePutsTheSetAsideFileBack) {
  Existing(L"app.exe", "old content");
  // Made with File and not External, so there is no source and nothing has written a temporary
  // copy.
  Record* file = File(*folder_, L"app.exe");
  Request(*file, 5);
  Index();
  PtrList<Record> changed;
  // No temporary copy: the move fails with "file not found".
  EXPECT_EQ(InstallFromTemp(db(), *file, TemporaryPathOf(*file), changed), 2u);
  EXPECT_EQ(ReadAll(Target(L"app.exe")), "old content");
  EXPECT_FALSE(Exists(Target(L"app.exe._rb")));
  EXPECT_EQ(InstallStateOf(*file), kItemFailed);
  EXPECT_EQ(changed.Count(), 0u);
}

TEST_F(FilePlaceTest, ExternalSourcesFollowTheFolderChainAndAMissingOneIsReported) {
  // The source path is built from the names given to the folder records, outer and then inner,
  // below sourceFolder. The target path comes from each folder's own location.
  Record* outer = Folder(scratch() / L"Outer", L"outer");
  Record* inner = Folder(scratch() / L"Outer\\Inner", L"inner", outer->id);
  CreateDirectoryW((sourceFolder + L"\\outer").c_str(), nullptr);
  CreateDirectoryW((sourceFolder + L"\\outer\\inner").c_str(), nullptr);
  WriteText(sourceFolder + L"\\outer\\inner\\deep.txt", "deep");
  Record* missing = File(*inner, L"missing.txt", 5, -3, kFileExternal);
  Record* deep = File(*inner, L"deep.txt", 5, -3, kFileExternal);
  Request(*missing, 5);
  Request(*deep, 5);
  // The missing file is reported and marked as failed, but the other file in the same folder still
  // has to be placed.
  failuresStop = false;
  Index();
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  EXPECT_EQ(ReadAll(scratch() / L"Outer\\Inner\\deep.txt"), "deep");
  EXPECT_EQ(InstallStateOf(*missing), kItemFailed);
  EXPECT_EQ(InstallStateOf(*deep), kItemInstalledNew);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, 1u);
  ASSERT_EQ(Trace(0x7C037).size(), 1u);
  EXPECT_NE(Trace(0x7C037)[0].find(Utf8(sourceFolder + L"\\outer\\inner\\missing.txt")), std::string::npos);
}

TEST_F(FilePlaceTest, AFatalMissingSourceStopsTheAction) {
  Record* missing = File(*folder_, L"missing.txt", 5, -3, kFileExternal);
  Request(*missing, 5);
  Index();
  // Here failuresStop keeps its default, so the same kind of missing source ends the whole action
  // with a fault.
  EXPECT_EQ(Execute(rec::a115::kTag), kActionFault);
  EXPECT_EQ(InstallStateOf(*missing), kItemFailed);
  EXPECT_EQ(failures.size(), 1u);
}

}  // namespace
}  // namespace vel::testing

namespace vel::testing {
namespace {

// A folder (holding someone's files) in a file's place: that file fails and
// the folder is neither set aside nor scheduled for anything.
TEST_F(FilePlaceTest, AFolderInTheFilesPlaceFailsTheFileAndStaysUntouched) {
  CreateDirectoryW((scratch() / L"App").c_str(), nullptr);
  CreateDirectoryW(Target(L"report.txt").c_str(), nullptr);
  // The folder is not empty, so a removal or a move of it would show up as a missing inner file.
  ASSERT_TRUE(WriteText(Target(L"report.txt\\mine.doc"), "the user's"));
  Record* file = External(L"report.txt", "new content", 5);
  failuresStop = false;
  Index();
  EXPECT_EQ(Execute(rec::a115::kTag), kActionDone);
  EXPECT_EQ(InstallStateOf(*file), kItemFailed);
  EXPECT_EQ(Trace(0x7C0F0).size(), 1u);
  ASSERT_FALSE(failures.empty());
  // The failure carries the always-fatal class as well, yet the action ends as done because this
  // test set failuresStop to false.
  EXPECT_EQ(failures[0].classes, kFailureClassFiles | kFailureClassAlwaysFatal);
  EXPECT_EQ(ReadAll(Target(L"report.txt\\mine.doc")), "the user's");
  EXPECT_FALSE(Exists(Target(L"report.txt._rb")));
  EXPECT_FALSE(Exists(Target(L"report.txt._tm")));
  EXPECT_TRUE(Trace(0x76000).empty()) << "nothing waits for the next restart";
}

// "None recorded" (all bits set) gives a plain file; other bits beyond what
// a file can carry are dropped.
TEST_F(FilePlaceTest, NoRecordedAttributesGiveAPlainFile) {
  struct Case {
    const wchar_t* name;
    DWORD recorded;
    DWORD installed;
  };
  const Case cases[] = {{L"none.txt", 0xFFFFFFFFu, FILE_ATTRIBUTE_NORMAL},
                        {L"zero.txt", 0, FILE_ATTRIBUTE_NORMAL},
                        {L"readonly.txt", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
                        {L"folder-bit.txt", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN}};
  std::vector<Record*> files;
  for (const Case& c : cases) {
    files.push_back(External(c.name, "content"));
    // Overrides the attributes after the record is made and before Index, so the action sees the
    // recorded value.
    Set(*files.back(), rec::file::FileAttributes, c.recorded);
  }
  Index();
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  for (const Case& c : cases) {
    const DWORD attributes = GetFileAttributesW(Target(c.name).c_str());
    // Only these four bits are compared, as the file system may add others such as the archive
    // bit. FILE_ATTRIBUTE_NORMAL is taken out of the expected value, so none.txt expects 0. A
    // missing file gives 0xFFFFFFFF, which has all four bits set and fails every case.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_DIRECTORY),
              c.installed & ~FILE_ATTRIBUTE_NORMAL)
        << Utf8(c.name);
    SetFileAttributesW(Target(c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
}  // namespace vel::testing
