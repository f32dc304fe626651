// Tracked paths with real files in the Wine user's temporary folder: each
// state at the end of a run, on rollback and on uninstall, the handover to
// the next restart, the pending copies and DeleteMatchingFiles.
#include "items/tracked_paths.h"

#include "runtime/file_ops.h"
#include "runtime/handles.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {
namespace {

// Checks the life of tracked paths, the records that tell which files and folders a run has left
// behind and what is to become of them. The state of a record decides its fate: the end of the
// run, a rollback or an uninstall deletes the path, keeps it or hands it to the next restart. A
// deletion that fails puts the record into a failed state, which ScheduleAtReboot then turns into
// an entry in the system's list of pending renames. Records that are done or hold nothing stay
// listed until PurgeTrackedPaths destroys them. The tests set most states directly, act on real
// files, and then compare the state, the disk, the pending list and the trace.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

class TrackedTest : public ItemsTest {
 protected:
  // Puts the record straight into the wanted state, without the steps that normally lead there.
  // The path does not have to exist. Passing kTrackedFolder as the item marks the path as a
  // folder.
  Record* Tracked(const std::wstring& path, int32_t state, uint64_t item = 0, const std::wstring& target = L"") {
    Record* tracked = TrackPath(db(), path, item);
    EXPECT_NE(tracked, nullptr);
    SetTrackState(*tracked, state);
    Set(*tracked, rec::fsta::TargetPath, target);
    return tracked;
  }
  // XOR with a constant other than zero gives a different number for any run id, so the record
  // cannot pass as one of this run.
  static void FromOtherRun(Record& tracked) { Set(tracked, rec::fsta::OwnerRun, CurrentRunId() ^ 0x5A5A); }
  std::wstring File(const std::wstring& name, const std::string& bytes = "x") { return scratch().Write(name, bytes); }
  // Makes one level only, so a test creates the parent before the folder below it.
  std::wstring Folder(const std::wstring& name) {
    std::wstring path = scratch() / name;
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
  }
  // A handle that keeps the file from being deleted.
  static UniqueHandle Lock(const std::wstring& path) {
    // Sharing for reading but not for deletion makes DeleteFileW fail with
    // ERROR_SHARING_VIOLATION. The lock lasts as long as the returned handle, so the caller has to
    // keep it in a variable.
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  }
  // The system's list of pending renames holds its paths with this prefix, so a plain path would
  // not match an entry.
  static std::wstring Nt(const std::wstring& path) { return L"\\??\\" + path; }
  // In that list a deletion is a rename with an empty target. An entry for the same file that does
  // have a target does not count here.
  bool PendingDeletion(const std::wstring& path) const {
    for (const auto& [source, target] : PendingRenames()) {
      if (EqualIgnoreCase(source, Nt(path)) && target.empty()) return true;
    }
    return false;
  }
  // The rename at restart, replacing an existing target ("!" before it).
  bool PendingReplacement(const std::wstring& path, const std::wstring& target) const {
    for (const auto& [source, destination] : PendingRenames()) {
      if (EqualIgnoreCase(source, Nt(path)) && EqualIgnoreCase(destination, L"!" + Nt(target))) return true;
    }
    return false;
  }
  std::string U(const std::wstring& text) const { return Utf8(text); }
};

TEST_F(TrackedTest, ANewRecordBelongsToThisRunAndIsListedAndFoundById) {
  Record* first = TrackPath(db(), L"C:\\work\\a.tmp", 0x77);
  // An empty path and item 0 are accepted as well: the record is still made and listed.
  Record* second = TrackPath(db(), L"", 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Get(*first, rec::fsta::OwnerRun), Runtime()->randomSeed);
  EXPECT_EQ(Get(*first, rec::fsta::ItemRef), 0x77u);
  EXPECT_EQ(TrackStateOf(*first), kTrackNothing);
  EXPECT_EQ(Get(*first, rec::fsta::Path), L"C:\\work\\a.tmp");
  EXPECT_NE(first->id, second->id);
  EXPECT_EQ(FindRecord(db(), first->id, rec::fsta::kTag), first);
  ASSERT_EQ(db().trackedPaths.Count(), 2u);
  // New records go to the end of the list. Other tests depend on this when they pick the newest
  // one by its index.
  EXPECT_EQ(db().trackedPaths.Get(1), second);
}

// Folder and name are joined by exactly one backslash, whether or not the folder ends in one.
// Without a name the copy keeps that of its source, here Setup.tmp. The reference in angle
// brackets stays as written, because it is expanded when the copy is made and not when it is
// recorded.
TEST_F(TrackedTest, APendingCopyNamesItsTargetWithItsVariableReferences) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* target;
  } cases[] = {
      {L"<VelProductFolder>", L"Setup.exe", L"<VelProductFolder>\\Setup.exe"},
      {L"<VelProductFolder>\\", L"", L"<VelProductFolder>\\Setup.tmp"},  // the path's own name
      {L"", L"Setup.exe", L""},                                           // no target folder: no target
  };
  for (const Case& c : cases) {
    ASSERT_EQ(TrackPendingCopy(db(), L"C:\\work\\Setup.tmp", kTrackedSetupProgram, c.folder, c.name), 0u);
    Record* tracked = db().trackedPaths.Get(db().trackedPaths.Count() - 1);
    EXPECT_EQ(TrackStateOf(*tracked), kTrackCopyPending);
    EXPECT_EQ(Get(*tracked, rec::fsta::ItemRef), kTrackedSetupProgram);
    EXPECT_EQ(Get(*tracked, rec::fsta::TargetPath), c.target);
  }
}

TEST_F(TrackedTest, DeleteTrackedRemovesFilesAndFoldersAsTheirStateSays) {
  struct Case {
    const char* title;
    std::wstring path;
    uint64_t item;
    // The numbers used in the table are 2 for temporary, 4 for owned, -1 for a deletion that
    // failed and -2 for done.
    int32_t state;
    DWORD error;
    int32_t newState;
    bool gone;
    uint32_t trace;
    DWORD tracedError;
  };
  std::wstring readOnly = File(L"ro.dat");
  // DeleteFileW refuses a read-only file, so the attributes have to be cleared before the deletion
  // can succeed.
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  std::wstring locked = File(L"locked.dat");
  // Held to the end of the test, since the file has to be in use while the loop runs.
  UniqueHandle lock = Lock(locked);
  ASSERT_TRUE(lock);
  std::wstring tree = Folder(L"tree");
  Folder(L"tree\\sub");
  scratch().Write(L"tree\\sub\\f.txt", "f");
  // The counterpart to "tree": both folders have contents, but a temporary folder is deleted with
  // all that is in it, while an owned one is kept as long as something is left inside.
  std::wstring full = Folder(L"full");
  scratch().Write(L"full\\keep.txt", "k");
  std::wstring empty = Folder(L"empty");
  const Case cases[] = {
      {"read-only system file", readOnly, 0, 2, 0, -2, true, 0x7400B, 0},
      {"missing file counts as deleted", scratch() / L"none.dat", 0, 4, 0, -2, true, 0x7003B, 2},
      {"missing folder on the way", scratch() / L"no\\none.dat", 0, 1, 0, -2, true, 0x7003B, 3},
      {"file in use", locked, 0, 2, ERROR_SHARING_VIOLATION, -1, false, 0x7A00A, ERROR_SHARING_VIOLATION},
      {"temporary folder goes with its contents", tree, kTrackedFolder, 2, 0, -2, true, 0x7400B, 0},
      {"owned folder only when empty", full, kTrackedFolder, 4, ERROR_DIR_NOT_EMPTY, -1, false, 0x7A00A,
       ERROR_DIR_NOT_EMPTY},
      {"empty owned folder", empty, kTrackedFolder, 4, 0, -2, true, 0x7400B, 0},
      {"missing folder counts as removed", scratch() / L"nofolder", kTrackedFolder, -1, 0, -2, true, 0x7003B, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Record* tracked = Tracked(c.path, c.state, c.item);
    // A path that is already missing returns 0 and ends as done, although its trace line carries
    // the system's error, 2 for the file and 3 for a folder on the way. The aim, that the path is
    // gone, is met.
    EXPECT_EQ(DeleteTracked(*tracked), c.error);
    EXPECT_EQ(TrackStateOf(*tracked), c.newState);
    EXPECT_EQ(!Exists(c.path), c.gone);
    std::string line = U(c.path);
    // The line for a successful deletion has the path alone; the other two add the error after a
    // bar.
    if (c.trace != 0x7400B) {
      line += '|';
      line += std::to_string(c.tracedError);
    }
    std::vector<std::string> lines = Trace(c.trace);
    ASSERT_FALSE(lines.empty());
    // Several cases share a trace id, so the newest line is the one that belongs to the current
    // case.
    EXPECT_EQ(lines.back(), line);
  }
  // With an empty path there is nothing to delete: the call reports no error and the state stays
  // as it was.
  Record* nothing = Tracked(L"", 2);
  EXPECT_EQ(DeleteTracked(*nothing), 0u);
  EXPECT_EQ(TrackStateOf(*nothing), 2);
}

// The file is not really open here. The failed state alone is what makes ScheduleAtReboot hand the
// path over, without another attempt to delete it.
TEST_F(TrackedTest, ADeletionThatFailedIsHandedToTheNextRestart) {
  std::wstring locked = File(L"in use.dll");
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  Record* tracked = Tracked(locked, kTrackDeleteFailed, 0x12);
  EXPECT_EQ(ScheduleAtReboot(db(), *tracked), 1);
  EXPECT_EQ(TrackStateOf(*tracked), kTrackDone);
  EXPECT_TRUE(PendingDeletion(locked));
  // The attribute is cleared at the handover, since it could still stand in the way of the
  // deletion later.
  EXPECT_EQ(GetFileAttributesW(locked.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // Nothing follows the bar because a deletion has no target.
  EXPECT_EQ(Trace(0x76001), std::vector<std::string>{U(locked) + "|"});
}

TEST_F(TrackedTest, ARenameAtRestartReplacesItsExpandedTargetAndTheTargetBecomesOwned) {
  Symbol(L"Dest", scratch() / L"app");
  std::wstring fresh = File(L"new.dll._tm", "new");
  Folder(L"app");
  // The target exists (in use: that is why it waits for the restart).
  std::wstring inApp = scratch().Write(L"app\\lib.dll", "old");
  // The target is given with a variable and a forward slash. "<Dest>/lib.dll" has to come out as
  // app\lib.dll below the scratch folder, with a backslash, before it goes into the system's list.
  Record* tracked = Tracked(fresh, kTrackRenameAtRestart, 0x99, L"<Dest>/lib.dll");
  EXPECT_EQ(ScheduleAtReboot(db(), *tracked), 1);
  // The record now stands for the file that will be there after the restart: its path becomes the
  // former target, the target is emptied and the state is owned. An uninstall then removes lib.dll
  // and not the name with "._tm", which will no longer exist.
  EXPECT_EQ(TrackStateOf(*tracked), kTrackOwned);
  EXPECT_EQ(Get(*tracked, rec::fsta::Path), inApp);
  EXPECT_EQ(Get(*tracked, rec::fsta::TargetPath), L"");
  EXPECT_TRUE(PendingReplacement(fresh, inApp));
  EXPECT_EQ(Trace(0x76001), std::vector<std::string>{U(fresh) + "|" + U(inApp)});
}

// A result of 0 means that nothing was handed over, and the record must then be left exactly as it
// was. A rename without a target counts as such a case, as does a failed deletion whose path is
// empty.
TEST_F(TrackedTest, OnlyDeletionsAndRenamesWithATargetAreHandedOver) {
  std::wstring path = File(L"x.dat");
  struct Case {
    const char* title;
    std::wstring path;
    int32_t state;
  } cases[] = {
      {"rename without a target stays", path, kTrackRenameAtRestart},
      {"done", path, kTrackDone},
      {"nothing", path, kTrackNothing},
      {"copy pending", path, kTrackCopyPending},
      {"temporary", path, kTrackTemporary},
      {"owned", path, kTrackOwned},
      {"kept", path, kTrackKept},
      {"empty path", L"", kTrackDeleteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Record* tracked = Tracked(c.path, c.state);
    EXPECT_EQ(ScheduleAtReboot(db(), *tracked), 0);
    EXPECT_EQ(TrackStateOf(*tracked), c.state);
  }
  // All cases but the last share one path, so a single look at the list covers them together.
  EXPECT_FALSE(PendingDeletion(path));
  EXPECT_TRUE(Trace(0x76001).empty());
}

TEST_F(TrackedTest, TheEndOfTheRunMeetsTheContentsOfAFolderBeforeTheFolder) {
  // Created out of order and in mixed case; sorted, the walk from the end
  // meets each file before its folder and each folder before its parent.
  std::wstring top = Folder(L"Top");
  Folder(L"Top\\Sub");
  Folder(L"Top\\Sub2");
  std::wstring g = scratch().Write(L"Top\\g.txt", "g");
  std::wstring f = scratch().Write(L"Top\\Sub\\f.txt", "f");
  std::wstring h = scratch().Write(L"Top\\Sub2\\h.txt", "h");
  Tracked(top, kTrackTemporary, kTrackedFolder);
  Tracked(scratch() / L"top\\SUB", kTrackTemporary, kTrackedFolder);
  // A copy that is still pending at the end of the run is treated like a temporary file and
  // deleted.
  Tracked(h, kTrackCopyPending);
  Tracked(scratch() / L"TOP\\sub\\F.TXT", kTrackTemporary);
  Tracked(g, kTrackTemporary);
  // An owned folder is not deleted on its own at the end of a run, so the trace has no line for
  // it. It disappears all the same, because the temporary folder Top goes with its contents.
  Tracked(scratch() / L"Top\\Sub2", kTrackOwned, kTrackedFolder);
  EXPECT_EQ(FinishTrackedPaths(db(), 0), 0u);
  // The order follows from sorting without regard to case and walking backwards. The digit 2
  // (0x32) sorts before the backslash (0x5C), so the sorted list is top, top\g.txt, top\sub,
  // top\sub2, top\sub2\h.txt, top\sub\f.txt. From its end that gives f.txt, h.txt, sub, g.txt and
  // top, with the owned Sub2 passed over.
  EXPECT_EQ(Trace(0x7400B),
            (std::vector<std::string>{U(scratch() / L"TOP\\sub\\F.TXT"), U(h), U(scratch() / L"top\\SUB"), U(g),
                                      U(top)}));
  EXPECT_FALSE(Exists(top));
  EXPECT_FALSE(Exists(f));
}

TEST_F(TrackedTest, FinishFlagsKeepTemporaryPathsOrTheHandoverAndOtherRunsAreLeftAlone) {
  struct Case {
    const char* title;
    unsigned flags;
    // Counts the records given to the restart. The rename and the failed deletion make 2; when
    // temporary files are deleted as well, the locked one fails and makes it 3. The flag against
    // the handover brings it to 0.
    uint32_t handedOver;
    bool temporaryGone;
    int32_t lockedState;  // the temporary file in use
    int32_t renameState;
    int32_t failedState;
  } cases[] = {
      {"completion with /u", kFinishKeepTemporary | kFinishNoRestartHandover, 0, false, 2, 3, -1},
      {"completion", kFinishKeepTemporary, 2, false, 2, 4, -2},
      {"run end with /u", kFinishNoRestartHandover, 0, true, -1, 3, -1},
      {"run end", 0, 3, true, -2, 4, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case needs a clean start, so the entries that the case before left in the system's list
    // are dropped first.
    DropPendingRenames(scratch().path());
    PurgeTrackedPaths(db());
    // Purging takes away finished records only, so the remaining ones are marked as done and
    // purged in a second call.
    for (Record* r : db().trackedPaths) SetTrackState(*r, kTrackDone);
    PurgeTrackedPaths(db());
    std::wstring temporary = File(L"temp.dat");
    std::wstring locked = File(L"locked.dat");
    std::wstring owned = File(L"owned.dat");
    std::wstring kept = File(L"kept.dat");
    std::wstring earlier = File(L"earlier.dat");
    // Released at the end of each pass, so that the next one can write the file again.
    UniqueHandle lock = Lock(locked);
    Record* temporaryRecord = Tracked(temporary, kTrackCopyPending);
    Record* lockedRecord = Tracked(locked, kTrackTemporary);
    Record* rename = Tracked(File(L"r.dat._tm"), kTrackRenameAtRestart, 0, File(L"r.dat"));
    Record* failed = Tracked(File(L"failed.dat"), kTrackDeleteFailed);
    Record* ownedRecord = Tracked(owned, kTrackOwned);
    Record* keptRecord = Tracked(kept, kTrackKept);
    Record* earlierRecord = Tracked(earlier, kTrackTemporary);
    // Temporary like the others, but of another run: neither its file nor its state may change
    // under any combination of flags.
    FromOtherRun(*earlierRecord);

    EXPECT_EQ(FinishTrackedPaths(db(), c.flags), c.handedOver);
    EXPECT_EQ(Exists(temporary), !c.temporaryGone);
    EXPECT_EQ(TrackStateOf(*temporaryRecord), c.temporaryGone ? kTrackDone : kTrackCopyPending);
    EXPECT_EQ(TrackStateOf(*lockedRecord), c.lockedState);
    EXPECT_EQ(TrackStateOf(*rename), c.renameState);
    EXPECT_EQ(TrackStateOf(*failed), c.failedState);
    // The locked file gets to the restart in two steps, from temporary (2) to failed (-1) and on
    // to done (-2). Where temporary paths are kept the deletion is not tried and the state stays
    // at 2; without the handover it stops at -1.
    EXPECT_EQ(PendingDeletion(locked), c.lockedState == kTrackDone);
    EXPECT_TRUE(Exists(owned) && Exists(kept) && Exists(earlier));
    EXPECT_EQ(TrackStateOf(*ownedRecord), kTrackOwned);
    EXPECT_EQ(TrackStateOf(*keptRecord), kTrackKept);
    EXPECT_EQ(TrackStateOf(*earlierRecord), kTrackTemporary);
  }
}

// The flag widens the deletion from the paths of this run to those of all runs. The state counts
// in both cases: kept, done and empty records leave their files alone, while pending, temporary,
// renamed, owned and failed ones lose theirs.
TEST_F(TrackedTest, RollbackDeletesThisRunsPathsAndUninstallEveryRunsExceptTheKeptOnes) {
  for (bool allRuns : {false, true}) {
    SCOPED_TRACE(allRuns ? "uninstall" : "rollback");
    struct Entry {
      const wchar_t* name;
      int32_t state;
      bool otherRun;
      bool removedByRollback, removedByUninstall;
    } entries[] = {
        {L"pending.dat", kTrackCopyPending, false, true, true},
        {L"temp.dat", kTrackTemporary, false, true, true},
        {L"rename.dat", kTrackRenameAtRestart, false, true, true},
        {L"owned.dat", kTrackOwned, false, true, true},
        {L"failed.dat", kTrackDeleteFailed, false, true, true},
        {L"kept.dat", kTrackKept, false, false, false},
        {L"nothing.dat", kTrackNothing, false, false, false},
        {L"done.dat", kTrackDone, false, false, false},
        {L"earlier temp.dat", kTrackTemporary, true, false, true},
        {L"earlier owned.dat", kTrackOwned, true, false, true},
    };
    std::vector<Record*> records;
    for (const Entry& e : entries) {
      // Writes the files anew in each pass, so those that the rollback deleted are there again for
      // the uninstall.
      records.push_back(Tracked(File(e.name), e.state));
      if (e.otherRun) FromOtherRun(*records.back());
    }
    DiscardTrackedPaths(db(), allRuns);
    for (size_t i = 0; i < std::size(entries); ++i) {
      const Entry& e = entries[i];
      bool removed = allRuns ? e.removedByUninstall : e.removedByRollback;
      EXPECT_EQ(Exists(scratch() / e.name), !removed) << U(e.name);
      if (removed) {
        EXPECT_EQ(TrackStateOf(*records[i]), kTrackDone) << U(e.name);
      }
    }
    PurgeTrackedPaths(db());
    for (Record* r : records) {
      bool listed = false;
      // Purging may have destroyed the record behind this pointer, so the pointer is only compared
      // with those in the list and not followed.
      for (Record* l : db().trackedPaths) listed |= l == r;
      // The state is read only when the record is still listed. One that is gone is taken as done,
      // which agrees with the check below: whatever stays listed must be neither done nor nothing.
      int32_t state = listed ? TrackStateOf(*r) : kTrackDone;
      EXPECT_EQ(listed, state != kTrackDone && state != kTrackNothing);
    }
    // Empties the list for the next pass, since purging alone would leave the kept records in it.
    for (Record* r : db().trackedPaths) SetTrackState(*r, kTrackDone);
    PurgeTrackedPaths(db());
    EXPECT_EQ(db().trackedPaths.Count(), 0u);
  }
}

TEST_F(TrackedTest, PurgingDestroysTheFinishedRecords) {
  Record* done = Tracked(L"a", kTrackDone);
  // The ids are taken now because the records no longer exist after the purge.
  uint64_t doneId = done->id;
  uint64_t nothingId = Tracked(L"b", kTrackNothing)->id;
  Record* owned = Tracked(L"c", kTrackOwned);
  Record* failed = Tracked(L"d", kTrackDeleteFailed);
  PurgeTrackedPaths(db());
  ASSERT_EQ(db().trackedPaths.Count(), 2u);
  // The records that are left keep their order.
  EXPECT_EQ(db().trackedPaths.Get(0), owned);
  EXPECT_EQ(db().trackedPaths.Get(1), failed);
  EXPECT_EQ(FindRecord(db(), doneId), nullptr);
  EXPECT_EQ(FindRecord(db(), nothingId), nullptr);
}

// Three copies with three outcomes: one succeeds, one has no source, and one has no target. Each
// leaves its record in a different state, and just the successful one adds a record.
TEST_F(TrackedTest, PendingCopiesLandInTheirExpandedTargetsOrWaitForTheRestart) {
  Symbol(L"VelProductFolder", scratch() / L"product/cache");
  std::wstring setup = File(L"Setup.tmp", "setup program");
  std::wstring icon = File(L"Setup.ico", "icon");
  ASSERT_EQ(TrackPendingCopy(db(), setup, kTrackedSetupProgram, L"<VelProductFolder>", L"Setup.exe"), 0u);
  // The source does not exist, so the copy has to fail. The empty name means that the target takes
  // the name gone.txt from the path.
  ASSERT_EQ(TrackPendingCopy(db(), scratch() / L"gone.txt", kTrackedReadme, L"<VelProductFolder>", L""), 0u);
  ASSERT_EQ(TrackPendingCopy(db(), icon, kTrackedSetupIcon, L"", L""), 0u);  // no target: left alone
  // A read-only file already in the way is overwritten.
  std::wstring cache = scratch() / L"product\\cache";
  // Creates both levels, product and cache, so that the old Setup.exe can be put in the way.
  CreateFolderPath(cache, kFolderCreate);
  std::wstring exe = cache + L"\\Setup.exe";
  scratch().Write(L"product\\cache\\Setup.exe", "old");
  SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_READONLY);

  CopyPendingTracked(db());
  // Three records were entered; the fourth stands for the new file at the target.
  ASSERT_EQ(db().trackedPaths.Count(), 4u);
  Record* copied = db().trackedPaths.Get(0);
  Record* failed = db().trackedPaths.Get(1);
  Record* untouched = db().trackedPaths.Get(2);
  Record* owned = db().trackedPaths.Get(3);
  EXPECT_EQ(ReadAll(exe), "setup program");
  // The source and its copy part ways: the source is now temporary and goes at the end of the run,
  // while the copy is owned and stays until a rollback or an uninstall.
  EXPECT_EQ(TrackStateOf(*copied), kTrackTemporary);
  EXPECT_EQ(Get(*copied, rec::fsta::TargetPath), L"");
  EXPECT_EQ(TrackStateOf(*owned), kTrackOwned);
  EXPECT_EQ(Get(*owned, rec::fsta::Path), exe);
  EXPECT_EQ(Get(*owned, rec::fsta::ItemRef), 0u);
  // A failed copy is not given up but turned into a rename at restart. Its target is stored in
  // expanded form.
  EXPECT_EQ(TrackStateOf(*failed), kTrackRenameAtRestart);
  EXPECT_EQ(Get(*failed, rec::fsta::TargetPath), cache + L"\\gone.txt");
  EXPECT_EQ(TrackStateOf(*untouched), kTrackCopyPending);
  EXPECT_EQ(Trace(0x74008), std::vector<std::string>{U(setup) + "|" + U(exe)});
  // The 2 at the end is the system's error for a file that was not found.
  EXPECT_EQ(Trace(0x7A00D), std::vector<std::string>{U(scratch() / L"gone.txt") + "|" + U(cache) + "\\gone.txt|2"});
}

TEST_F(TrackedTest, DeleteMatchingFilesRecordsWhatItCannotDelete) {
  std::wstring a = File(L"a.tmp");
  std::wstring b = File(L"b.tmp");
  std::wstring c = File(L"c.txt");
  UniqueHandle lock = Lock(b);
  // Starts with a value that the call has to overwrite, so an id that was not set would show.
  uint64_t id = 1;
  // A file in use does not keep the other match from being deleted; the error of the failed one is
  // what the call returns.
  EXPECT_EQ(DeleteMatchingFiles(db(), scratch() / L"*.tmp", 0x44, &id, 0), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(Exists(a));
  EXPECT_TRUE(Exists(b));
  EXPECT_TRUE(Exists(c));
  ASSERT_EQ(db().trackedPaths.Count(), 1u);
  Record* tracked = db().trackedPaths.Get(0);
  EXPECT_EQ(tracked->id, id);
  EXPECT_EQ(Get(*tracked, rec::fsta::Path), b);
  EXPECT_EQ(Get(*tracked, rec::fsta::ItemRef), 0x44u);
  EXPECT_EQ(TrackStateOf(*tracked), kTrackDeleteFailed);
  EXPECT_EQ(Trace(0x7400B), std::vector<std::string>{U(a)});
  EXPECT_EQ(Trace(0x7A00A), std::vector<std::string>{U(b) + "|32"});
  // The undeletable copy goes at the next restart.
  EXPECT_EQ(FinishTrackedPaths(db(), 0), 1u);
  EXPECT_TRUE(PendingDeletion(b));
}

// A plain path is deleted without a look at its folder: every outcome is
// traced and recorded as for a match of a pattern.
TEST_F(TrackedTest, DeleteMatchingFilesOfOnePlainPath) {
  struct Case {
    const char* title;
    std::wstring path;
    // Unlike DeleteTracked, this call returns the error for a missing file too. Nothing is
    // recorded then, since there is nothing left to delete later.
    DWORD error;
    bool gone;
    uint32_t trace;
    bool recorded;
  };
  std::wstring plain = File(L"plain.dat");
  std::wstring readOnly = File(L"ro.dat");
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  std::wstring locked = File(L"locked.dat");
  UniqueHandle lock = Lock(locked);
  ASSERT_TRUE(lock);
  std::wstring folder = Folder(L"a folder");
  const Case cases[] = {
      {"plain file", plain, 0, true, 0x7400B, false},
      {"read-only system file", readOnly, 0, true, 0x7400B, false},
      {"missing file", scratch() / L"none.dat", ERROR_FILE_NOT_FOUND, true, 0x7A016, false},
      {"missing folder on the way", scratch() / L"no\\none.dat", ERROR_PATH_NOT_FOUND, true, 0x7A016, false},
      {"file in use", locked, ERROR_SHARING_VIOLATION, false, 0x7A00A, true},
      {"a folder in the file's place", folder, ERROR_ACCESS_DENIED, false, 0x7A00A, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The list grows from case to case, so the new record is found by the count from before the
    // call.
    const size_t before = db().trackedPaths.Count();
    uint64_t id = 7;
    EXPECT_EQ(DeleteMatchingFiles(db(), c.path, 0x21, &id, 0), c.error);
    EXPECT_EQ(!Exists(c.path), c.gone);
    EXPECT_EQ(db().trackedPaths.Count(), before + (c.recorded ? 1 : 0));
    if (c.recorded) {
      // The former count is the index of the record just added.
      Record* tracked = db().trackedPaths.Get(before);
      EXPECT_EQ(id, tracked->id);
      EXPECT_EQ(Get(*tracked, rec::fsta::Path), c.path);
      EXPECT_EQ(TrackStateOf(*tracked), kTrackDeleteFailed);
    } else {
      // The starting value 7 has to be cleared to 0 when no record was made, so that a caller
      // cannot take a leftover number for an id.
      EXPECT_EQ(id, 0u);
    }
    std::string line = U(c.path);
    if (c.trace != 0x7400B) line += "|" + std::to_string(c.error);
    std::vector<std::string> lines = Trace(c.trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), line);
  }
}

TEST_F(TrackedTest, DeleteMatchingFilesWithoutAMatchOrOnlyRecording) {
  uint64_t id = 5;
  std::wstring pattern = scratch() / L"*.none";
  // A pattern without a match is an error like a missing file: it returns code 2, sets the id to 0
  // and records nothing.
  EXPECT_EQ(DeleteMatchingFiles(db(), pattern, 0, &id, 0), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(Trace(0x7A016), std::vector<std::string>{U(pattern) + "|2"});

  std::wstring a = File(L"Setup.dat");
  // With this flag the file is not touched but recorded as a failed deletion, which leaves it to
  // the end of the run to hand it to the restart. A null pointer is accepted when the caller does
  // not want the id.
  EXPECT_EQ(DeleteMatchingFiles(db(), a, 0, nullptr, kMatchRecordOnly), 0u);
  EXPECT_TRUE(Exists(a));
  ASSERT_EQ(db().trackedPaths.Count(), 1u);
  EXPECT_EQ(TrackStateOf(*db().trackedPaths.Get(0)), kTrackDeleteFailed);

  // A folder item removes the whole tree of each matching folder.
  Folder(L"tree");
  scratch().Write(L"tree\\f.txt", "f");
  // "tre?" matches the folder "tree". Passing kTrackedFolder makes the pattern apply to folders,
  // which go with their contents, and success leaves no record and the id at 0.
  EXPECT_EQ(DeleteMatchingFiles(db(), scratch() / L"tre?", kTrackedFolder, &id, 0), 0u);
  EXPECT_FALSE(Exists(scratch() / L"tree"));
  EXPECT_EQ(id, 0u);
}

}  // namespace
}  // namespace vel::testing
