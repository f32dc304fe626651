// Creating a folder with its missing parents: only the folders that had to be
// created are tracked, outer first, in the state of the disposition; a file
// in the way fails with 80; what the tracking does with them afterwards.
#include "items/folder_track.h"

#include "tests/items/folder_test_support.h"

namespace vel::testing {
namespace {

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so it is never deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FolderEnvironment);

using TrackFolderTest = FolderItemsTest;

// Each disposition starts from an existing folder of its own and asks for a target two levels
// below it. Exactly two records must therefore be added, and none for the folder that was there.
TEST_F(TrackFolderTest, OnlyTheFoldersCreatedAreTrackedOuterFirstInTheStateOfTheDisposition) {
  struct Case {
    uint32_t disposition;
    int32_t state;
  } cases[] = {{kFolderOwned, kTrackOwned}, {kFolderTemporary, kTrackTemporary}, {kFolderKept, kTrackKept}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposition);
    std::wstring existing = scratch() / (L"d" + std::to_wstring(c.disposition));
    ASSERT_TRUE(CreateDirectoryW(existing.c_str(), nullptr));
    std::wstring target = existing + L"\\Y\\Z";
    // The database is shared by the three cases, so the count before the call is 0, then 2, then
    // 4, and also gives the index of the outer folder's record.
    size_t before = db().trackedPaths.Count();
    ASSERT_EQ(TrackFolderPath(db(), target, c.disposition), 0u);
    EXPECT_TRUE(IsFolder(target));
    ASSERT_EQ(db().trackedPaths.Count(), before + 2);
    Record& outer = *db().trackedPaths.Get(before);
    Record& inner = *db().trackedPaths.Get(before + 1);
    EXPECT_EQ(Get(outer, rec::fsta::Path), existing + L"\\Y");
    EXPECT_EQ(Get(inner, rec::fsta::Path), target);
    for (Record* tracked : {&outer, &inner}) {
      EXPECT_EQ(TrackStateOf(*tracked), c.state);
      EXPECT_EQ(Get(*tracked, rec::fsta::ItemRef), kTrackedFolder);
      EXPECT_EQ(Get(*tracked, rec::fsta::OwnerRun), CurrentRunId());
    }
  }
  // Three cases with two created folders each give six lines. The first names the outer folder Y,
  // not the existing d0 above it.
  EXPECT_EQ(Trace(0x74007).size(), 6u);
  EXPECT_EQ(Trace(0x74007)[0], U(scratch() / L"d0\\Y"));
}

TEST_F(TrackFolderTest, AnExistingFolderIsSuccessWithNothingTracked) {
  EXPECT_EQ(TrackFolderPath(db(), scratch().path(), kFolderOwned), 0u);
  EXPECT_EQ(db().trackedPaths.Count(), 0u);
  EXPECT_TRUE(Trace(0x74007).empty());
}

// Four calls fail in turn: a file as the target, a file as a parent, an empty path and a
// disposition outside the known ones. None may leave a tracked path behind.
TEST_F(TrackFolderTest, AFileInTheWayFailsWith80AndAnEmptyPathWith87) {
  std::wstring file = scratch().Write(L"taken", "x");
  EXPECT_EQ(TrackFolderPath(db(), file, kFolderOwned), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Trace(0x7A029), std::vector<std::string>{U(file) + "|-3"});
  // A file as a parent: the walk reports the step and fails the same way.
  EXPECT_EQ(TrackFolderPath(db(), file + L"\\below", kFolderOwned), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Trace(0x7A029).size(), 2u);
  EXPECT_EQ(TrackFolderPath(db(), L"", kFolderOwned), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The disposition is refused before anything is created, as the check that x does not exist
  // shows.
  EXPECT_EQ(TrackFolderPath(db(), scratch() / L"x", 3), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(Exists(scratch() / L"x"));
  // One line per failing call, in call order, made of the path and the error code; the empty path
  // leaves nothing before the bar.
  EXPECT_EQ(Trace(0x7C008), (std::vector<std::string>{U(file) + "|80", U(file + L"\\below") + "|80", "|87",
                                                     U(scratch() / L"x") + "|87"}));
  EXPECT_EQ(db().trackedPaths.Count(), 0u);
}

// Each call creates two levels. For the owned pair the outer folder must be gone, which proves
// that the inner one went first. The file in busy\inner keeps both of its folders, and the kept
// pair stays although it is empty.
TEST_F(TrackFolderTest, RollbackRemovesTheCreatedFoldersWhenEmptyAndNeverThoseThatExisted) {
  std::wstring owned = scratch() / L"owned\\inner";
  std::wstring busy = scratch() / L"busy\\inner";
  std::wstring kept = scratch() / L"kept\\inner";
  ASSERT_EQ(TrackFolderPath(db(), owned, kFolderOwned), 0u);
  ASSERT_EQ(TrackFolderPath(db(), busy, kFolderOwned), 0u);
  ASSERT_EQ(TrackFolderPath(db(), kept, kFolderKept), 0u);
  scratch().Write(L"busy\\inner\\user.txt", "the user's");
  DiscardTrackedPaths(db(), false);
  EXPECT_FALSE(Exists(scratch() / L"owned"));
  EXPECT_TRUE(Exists(scratch() / L"busy\\inner\\user.txt"));
  EXPECT_TRUE(IsFolder(kept));
  EXPECT_TRUE(IsFolder(scratch().path()));
}

// Unlike an owned folder on rollback, a temporary one is removed even with a file in it. Checking
// the outer folder covers both created levels, while the scratch folder above them existed before
// and stays.
TEST_F(TrackFolderTest, TemporaryFoldersGoWithTheirContentsWhenTheRunEnds) {
  std::wstring temporary = scratch() / L"work\\unpacked";
  ASSERT_EQ(TrackFolderPath(db(), temporary, kFolderTemporary), 0u);
  scratch().Write(L"work\\unpacked\\a.bin", "x");
  FinishTrackedPaths(db(), 0);
  EXPECT_FALSE(Exists(scratch() / L"work"));
  EXPECT_TRUE(IsFolder(scratch().path()));
}

}  // namespace
}  // namespace vel::testing
