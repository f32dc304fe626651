// The decision for each file to install: the codes 1 to 7 against an absent
// and a present target, newer and older files with and without versions,
// equal versions with equal and different sizes, the user's edits under code
// 3, the assembly-store switches, and the trace of both FileInfo records.
#include "items/file_decide.h"

#include <regex>

#include "containers/archive_entry.h"
#include "items/file_info.h"
#include "items/file_paths.h"
#include "tests/items/file_test_support.h"

namespace vel::testing {
namespace {

// Gives DecideFileInstall file records with a requested code and checks both the decision and the
// trace entry that tells which rule was used. Targets are real files in the scratch folder with
// their last-write times moved, so the decision reads them from disk as usual. A second fixture
// puts a copy of a system library there, because comparing versions needs a target that carries
// one. Only decisions are made and nothing is installed, so one target can serve many cases.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FileEnvironment);

// The target's last-write time is later than its creation time.
bool EditedOnDisk(const std::wstring& path) {
  // A file that cannot be read counts as not edited.
  FileInfo info{};
  return FileInfoFromDisk(path, info) == 0 && ModifiedAfterCreation(info);
}

class FileDecideTest : public FileItemsTest {
 protected:
  void SetUp() override {
    FileItemsTest::SetUp();
    folder_ = Folder(scratch().path());
  }
  // A file record for the target name with the code requested.
  Record* Requested(const std::wstring& name, int32_t code) {
    // The code is given to the record twice, once when it is made and once as the request.
    Record* file = File(*folder_, name, code);
    Request(*file, code);
    return file;
  }
  int Decide(Record& file) { return DecideFileInstall(db(), file); }

  Record* folder_ = nullptr;
};

TEST_F(FileDecideTest, AnAbsentTargetIsInstalledNewExceptUnderCodeTwo) {
  for (int32_t code = 1; code <= 7; ++code) {
    Record* file = Requested(L"absent" + std::to_wstring(code) + L".txt", code);
    EXPECT_EQ(Decide(*file), code == 2 ? kFileDecisionSkip : kFileDecisionInstallNew) << code;
  }
  EXPECT_EQ(Trace(0x72026).size(), 1u);
  // One entry for each code from 1 to 7 except 2, which is traced under the other id.
  EXPECT_EQ(Trace(0x7200F).size(), 6u);
  EXPECT_TRUE(Trace(0x7200D).empty());  // nothing to compare with
}

TEST_F(FileDecideTest, NothingRequestedIsSkippedWithoutLookingAtTheTarget) {
  for (int32_t code : {0, -1, -3}) {
    // The target does not exist, and a positive code other than 2 would install it. The skip,
    // without the trace entry of a new installation, shows that the request is looked at first.
    Record* file = Requested(L"none.txt", code);
    EXPECT_EQ(Decide(*file), kFileDecisionSkip) << code;
  }
  EXPECT_EQ(Trace(0x72014).size(), 3u);
  EXPECT_TRUE(Trace(0x7200F).empty());
}

TEST_F(FileDecideTest, FilesForAMissingAssemblyStoreAreSkipped) {
  // Code 5 installs an absent target, as tested above, so the skip here can only come from the
  // flag that ties the file to a store.
  Record* sideBySide = Requested(L"sxs.dll", 5);
  Set(*sideBySide, rec::file::FileFlags, kFileNeedsSideBySide);
  Record* dotNet = Requested(L"gac.dll", 5);
  Set(*dotNet, rec::file::FileFlags, kFileNeedsDotNetCache);
  EXPECT_EQ(Decide(*sideBySide), kFileDecisionSkip);
  EXPECT_EQ(Decide(*dotNet), kFileDecisionSkip);
  EXPECT_EQ(Trace(0x72053).size(), 1u);
  EXPECT_EQ(Trace(0x72054).size(), 1u);
}

// Targets without version information: the last-write time decides, the
// sizes do not matter.
TEST_F(FileDecideTest, UnversionedFilesAreComparedByTheirLastWriteTimes) {
  const uint64_t now = NowFileTime();
  struct Case {
    int32_t code;
    bool newer;            // the new file's last-write time is later than the target's
    bool targetEdited;     // the target's last-write time is later than its creation
    // Code 1 keeps a present target even if the new file is newer, and 5 replaces it even if the
    // new file is older. Codes 2, 3 and 4 replace only with a newer file. Codes 6 and 7 skip a
    // present target although they install an absent one.
    int expected;
  } cases[] = {
      {1, true, false, kFileDecisionKeep},     {2, true, false, kFileDecisionReplace},
      {2, false, false, kFileDecisionKeep},    {4, true, false, kFileDecisionReplace},
      {4, false, false, kFileDecisionKeep},    {3, true, false, kFileDecisionReplace},
      {3, false, false, kFileDecisionKeep},    {5, false, false, kFileDecisionReplace},
      {5, true, false, kFileDecisionReplace},
      {6, true, false, kFileDecisionSkip},     {7, true, false, kFileDecisionSkip},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::wstring name = L"plain" + std::to_wstring(index++) + L".txt";
    std::wstring target = scratch().Write(name, "existing content");
    // The file is created now and its last write moved ten days back, before its creation, so it
    // does not count as edited. The code 3 rows depend on this, and the assertion below checks it.
    const uint64_t targetTime = now - 10 * kDay;
    ASSERT_TRUE(SetLastWrite(target, targetTime));
    ASSERT_TRUE(c.targetEdited == EditedOnDisk(target));
    Record* file = Requested(name, c.code);
    Set(*file, rec::file::ByteSize, uint64_t{999});  // a different size changes nothing here
    Set(*file, rec::file::LastWriteTime, c.newer ? targetTime + kDay : targetTime - kDay);
    // The index was already advanced when the name was built, hence the minus one.
    EXPECT_EQ(Decide(*file), c.expected) << "case " << index - 1 << " code " << c.code;
  }
  EXPECT_TRUE(Trace(0x72016).empty());  // no target was edited
  EXPECT_EQ(Trace(0x72011).size(), 2u);  // code 5
  EXPECT_EQ(Trace(0x72010).size(), 1u);  // code 1
}

TEST_F(FileDecideTest, AnEditedTargetIsKeptUnderCodeThreeEvenWhenTheNewFileIsNewer) {
  std::wstring target = scratch().Write(L"edited.txt", "edited by the user");
  // The creation time is now, so a last write two days ahead makes the file look edited
  // afterwards. The new file gets five days ahead and a version, and would win without the edit.
  ASSERT_TRUE(SetLastWrite(target, NowFileTime() + 2 * kDay));
  // The edit is recognised only by the difference of the two times; where the file system does not
  // keep them apart, there is nothing to test.
  if (!EditedOnDisk(target)) GTEST_SKIP() << "this file system keeps no creation time apart from the last write";
  Record* file = Requested(L"edited.txt", 3);
  Set(*file, rec::file::LastWriteTime, NowFileTime() + 5 * kDay);
  Set(*file, rec::file::FileProductVersion, uint64_t{0x0009000000000000});
  EXPECT_EQ(Decide(*file), kFileDecisionKeep);
  EXPECT_EQ(Trace(0x72016).size(), 1u);
}

class VersionedDecideTest : public FileDecideTest {
 protected:
  void SetUp() override {
    FileDecideTest::SetUp();
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    target_ = scratch() / L"library.dll";
    ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\kernel32.dll").c_str(), target_.c_str(), FALSE));
    // Moved back so that the library does not count as edited, which would make code 3 keep it in
    // every case.
    ASSERT_TRUE(SetLastWrite(target_, NowFileTime() - 10 * kDay));
    // Read only after the time was changed, as Like builds its times as offsets from this header.
    ASSERT_EQ(EntryHeaderFromFile(target_.c_str(), existing_), 0u);
    // A target without any version would be judged by its time, and the version cases would test
    // nothing.
    ASSERT_NE(existing_.productVersion | existing_.fileVersion, 0u);
  }
  Record* Like(int32_t code, int64_t productDelta, uint64_t size, int64_t timeDelta) {
    Record* file = Requested(L"library.dll", code);
    Set(*file, rec::file::FileProductVersion, existing_.productVersion + productDelta);
    Set(*file, rec::file::FileVersion, existing_.fileVersion);
    Set(*file, rec::file::ByteSize, size);
    Set(*file, rec::file::LastWriteTime, existing_.lastWriteTime + timeDelta);
    return file;
  }

  std::wstring target_;
  EntryHeader existing_{};
};

TEST_F(VersionedDecideTest, VersionsDecideBeforeTimesAndEqualVersionsWithEqualSizesAreEqual) {
  const uint64_t size = existing_.dataSize;
  struct Case {
    const char* name;
    int64_t productDelta;
    uint64_t size;
    int64_t timeDelta;
    int expected;
  } cases[] = {
      {"higher version, older date", 1, size, -int64_t(kDay), kFileDecisionReplace},
      {"lower version, newer date", -1, size, int64_t(kDay), kFileDecisionKeep},
      {"equal versions and sizes, newer date", 0, size, int64_t(kDay), kFileDecisionKeep},
      {"equal versions, other size, newer date", 0, size + 1, int64_t(kDay), kFileDecisionReplace},
      {"equal versions, other size, older date", 0, size + 1, -int64_t(kDay), kFileDecisionKeep},
  };
  // The three codes share one table because the target is unedited; an edited one would set code 3
  // apart.
  for (int32_t code : {2, 3, 4}) {
    for (const Case& c : cases) {
      Record* file = Like(code, c.productDelta, c.size, c.timeDelta);
      EXPECT_EQ(Decide(*file), c.expected) << c.name << ", code " << code;
    }
  }
}

TEST_F(VersionedDecideTest, BothFileInfoRecordsAreTracedWithVersionsTimesAndSize) {
  Record* file = Like(4, 0, 1234, int64_t(kDay));
  Set(*file, rec::file::FileProductVersion, uint64_t{0x0001000200030004});
  Set(*file, rec::file::FileVersion, uint64_t{0x000A000B000C000D});
  // The decision itself is ignored here; the call is made for its trace entries.
  Decide(*file);
  const std::string path = Utf8(target_);
  ASSERT_EQ(Trace(0x7200D).size(), 1u);
  const std::string incoming = Trace(0x7200D)[0];
  // Finding the text at position 0 makes this a prefix test: path, product version, file version.
  EXPECT_EQ(incoming.rfind(path + "|1.2.3.4|10.11.12.13|", 0), 0u) << incoming;
  // Two times and then the size, which must end the entry.
  EXPECT_TRUE(std::regex_search(incoming, std::regex(
      R"(\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\|1234$)"))) << incoming;
  ASSERT_EQ(Trace(0x7200E).size(), 1u);
  const std::string existing = Trace(0x7200E)[0];
  EXPECT_NE(existing.find("|" + std::to_string(existing_.dataSize)), std::string::npos) << existing;
  // The last-write time in local time, as the system converts it.
  FILETIME utc{static_cast<DWORD>(existing_.lastWriteTime), static_cast<DWORD>(existing_.lastWriteTime >> 32)};
  FILETIME local;
  SYSTEMTIME t;
  // The expected text goes through the system's own conversion, so the test holds in any time
  // zone.
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &t));
  char written[32];
  snprintf(written, sizeof(written), "%04u-%02u-%02u %02u:%02u:%02u|", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond);
  // The separator after the seconds is part of the searched text, so the time must fill its field
  // to the end.
  EXPECT_NE(existing.find(written), std::string::npos) << existing;
}

}  // namespace
}  // namespace vel::testing
