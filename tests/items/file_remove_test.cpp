// Removing files through a116: the removal codes, shared files still counted
// by another product, ".hlp" and ".ocx" companions, ".local" files, files
// left alone under /u, commit and rollback of a removal; and the "._bu"
// backup made before a replacement that the removal copies back; the
// removal and its commit with workers, cancelled or not.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "items/file_backup.h"
#include "items/file_info.h"
#include "items/file_paths.h"
#include "tests/items/file_test_support.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FileEnvironment);

class FileRemoveTest : public FileItemsTest {
 protected:
  void SetUp() override {
    FileItemsTest::SetUp();
    mode = 2;
    folder_ = Folder(scratch().path());
  }
  // An installed file on disk, requested for removal with the code.
  Record* Installed(const std::wstring& name, int32_t code, int32_t state = kItemInstalledNew, uint32_t flags = 0) {
    std::wstring path = scratch().Write(name, "installed");
    SetLastWrite(path, NowFileTime() - 10 * kDay);
    Record* file = File(*folder_, name, 5, code, flags);
    SetInstallState(*file, state);
    Request(*file, code);
    return file;
  }
  Record* folder_ = nullptr;
};

TEST_F(FileRemoveTest, TheRemovalCodesDecideWhatGoes) {
  struct Case {
    const wchar_t* name;
    int32_t code;
    int32_t state;
    bool removed;
  } cases[] = {
      {L"unedited.txt", -1, kItemInstalledNew, true},   {L"new.txt", -2, kItemInstalledNew, true},
      {L"replaced.txt", -2, kItemInstalledReplaced, false}, {L"always.txt", -3, kItemKeptExisting, true},
      {L"nobackup.txt", -4, kItemInstalledReplaced, true},  {L"leave5.txt", -5, kItemInstalledNew, false},
      {L"leave6.txt", -6, kItemInstalledNew, false},
  };
  std::vector<Record*> files;
  for (const Case& c : cases) files.push_back(Installed(c.name, c.code, c.state));
  Record* untouched = Installed(L"zero.txt", 0);
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a116::kTag, &action), kActionDone);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(Exists(scratch() / cases[i].name), !cases[i].removed) << Utf8(cases[i].name);
    EXPECT_EQ(InstallStateOf(*files[i]), kItemNotInstalled) << Utf8(cases[i].name);
    EXPECT_EQ(ItemFields(*files[i]).PreviousState, cases[i].state) << Utf8(cases[i].name);
  }
  EXPECT_TRUE(Exists(scratch() / L"zero.txt"));
  EXPECT_EQ(InstallStateOf(*untouched), kItemInstalledNew);
  EXPECT_EQ(ChangedItems(*action).Count(), files.size());
  EXPECT_EQ(events, (std::vector<uint32_t>{kEventRemoveFilesBegin, kEventRemoveFilesEnd}));

  // Commit deletes the set-aside copies of the removed files.
  Commit(*action, db());
  for (const Case& c : cases) EXPECT_FALSE(Exists(scratch() / (std::wstring(c.name) + L"._rb"))) << Utf8(c.name);
}

// The trace lines of the given codes, in the order written: "CODE|args".
std::vector<std::string> LinesOf(const LogCapture& log, std::initializer_list<uint32_t> codes) {
  std::vector<std::string> out;
  std::istringstream in(log.Text());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (uint32_t code : codes) {
      char prefix[16];
      snprintf(prefix, sizeof(prefix), "%08X|", code);
      if (line.rfind(prefix, 0) != 0) continue;
      size_t at = line.find('|');
      for (int field = 0; field < 2 && at != std::string::npos; ++field) at = line.find('|', at + 1);
      out.push_back(std::string(prefix) + (at == std::string::npos ? "" : line.substr(at + 1)));
    }
  }
  return out;
}

// With workers (VEL_THREADS) the removal writes what a run without them
// writes: file after file in the order of the records, each set aside in
// its turn; a cancel leaves every file after the one it stopped at where it
// was (what a worker had moved already goes back), and the commit deletes
// the copies last to first.
TEST_F(FileRemoveTest, WorkersKeepTheOrderOfARunWithoutThemAndACancelTheFilesAfter) {
  struct Case {
    const wchar_t* threads;
    int cancelAt;  // the file at whose turn the user cancels; -1 never
  } cases[] = {{L"1", -1}, {L"4", -1}, {L"1", 40}, {L"4", 40}, {L"4", 1}};
  // The user cancels while the file before that one is counted in the progress.
  static int removed = 0;
  static int cancelAt = -1;
  CurrentItemsHost().advanceProgress = [](uint64_t) {
    if (++removed == cancelAt) current_->installStatus = -2;
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "VEL_THREADS=" << Utf8(c.threads) << " cancel at " << c.cancelAt);
    ASSERT_TRUE(SetEnvironmentVariableW(L"VEL_THREADS", c.threads));
    std::vector<Record*> mine;
    for (int i = 0; i < 120; ++i) {
      mine.push_back(Installed(L"r" + std::to_wstring(round) + L"_" + std::to_wstring(i) + L".txt", i % 2 ? -1 : -3));
    }
    ++round;
    Index();
    std::vector<Record*> walk;  // the files of this round in the order the removal meets them
    ForEachRecord(db(), rec::file::kTag, [&](Record& file) {
      if (RequestedAction(file) < 0) walk.push_back(&file);
      return true;
    });
    ASSERT_EQ(walk.size(), mine.size());
    removed = 0;
    cancelAt = c.cancelAt;
    installStatus = 1;
    LogCapture log(L"parallel_removal");
    Record* action = nullptr;
    ASSERT_EQ(Execute(rec::a116::kTag, &action), kActionDone);
    const size_t done = c.cancelAt < 0 ? walk.size() : static_cast<size_t>(c.cancelAt);
    std::vector<std::string> expected, committed;
    for (size_t i = 0; i < walk.size(); ++i) {
      const std::wstring target = TargetOf(*walk[i]);
      const std::string path = Utf8(target);
      if (i < done) {
        expected.push_back("00072018|" + path);
        expected.push_back("0007403C|" + path + "|" + path + "._rb");
        committed.insert(committed.begin(), {"0007400B|" + path + "._rb", "0007403D|" + path + "._rb"});
      }
      EXPECT_EQ(Exists(target), i >= done) << path;
      EXPECT_EQ(Exists(target + L"._rb"), i < done) << path;
    }
    EXPECT_EQ(LinesOf(log, {0x72018, 0x72017, 0x7403C, 0x7A03E, 0x7400B}), expected);
    LogCapture commitLog(L"parallel_commit");
    EXPECT_EQ(Commit(*action, db()), kActionDone);
    EXPECT_EQ(LinesOf(commitLog, {0x7400B, 0x7403D, 0x7A00A, 0x7A016}), committed);
    for (Record* file : mine) Request(*file, 0);
  }
  SetEnvironmentVariableW(L"VEL_THREADS", nullptr);
}

TEST_F(FileRemoveTest, AnEditedFileStaysUnderCodeMinusOne) {
  Record* file = Installed(L"edited.txt", -1);
  ASSERT_TRUE(SetLastWrite(TargetOf(*file), NowFileTime() + 2 * kDay));
  FileInfo info{};
  ASSERT_EQ(FileInfoFromDisk(TargetOf(*file), info), 0u);
  if (!ModifiedAfterCreation(info)) GTEST_SKIP() << "this file system keeps no creation time apart from the last write";
  Index();
  ASSERT_EQ(Execute(rec::a116::kTag), kActionDone);
  EXPECT_TRUE(Exists(TargetOf(*file)));
}

TEST_F(FileRemoveTest, ASharedFileCountedByAnotherProductStaysWithOneReferenceLess) {
  Record* file = Installed(L"common.dll", -3, kItemInstalledNew, kFileShared);
  Shared(*file);
  SharedDllIncrement(*file);
  SharedDllIncrement(*file);
  Record* last = Installed(L"last.dll", -3, kItemInstalledNew, kFileShared);
  Shared(*last);
  SharedDllIncrement(*last);
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a116::kTag, &action), kActionDone);
  EXPECT_TRUE(Exists(TargetOf(*file)));
  EXPECT_EQ(SharedDllCount(*file), 1u);
  EXPECT_FALSE(Exists(TargetOf(*last)));
  EXPECT_EQ(SharedDllCount(*last), 0u);

  // Rollback brings the removed file back and leaves the kept one where it is.
  Rollback(*action, db());
  EXPECT_EQ(ReadAll(TargetOf(*last)), "installed");
  EXPECT_EQ(ReadAll(TargetOf(*file)), "installed");
  EXPECT_EQ(SharedDllCount(*last), 1u);
  EXPECT_EQ(SharedDllCount(*file), 2u);
  EXPECT_EQ(InstallStateOf(*last), kItemInstalledNew);
}

TEST_F(FileRemoveTest, HelpAndControlFilesTakeTheirCompanionsAndLocalFilesGo) {
  Installed(L"Guide.hlp", -3);
  for (const wchar_t* companion : {L"Guide.gid", L"Guide.fts", L"Guide.ann"}) scratch().Write(companion, "c");
  Installed(L"Grid.ocx", -3);
  scratch().Write(L"Grid.oca", "c");
  Record* plain = Installed(L"Plain.txt", -3, kItemInstalledNew, kFileLocalMade);
  scratch().Write(L"Plain.gid", "not a companion");
  scratch().Write(L"Plain.txt.local", "");
  Index();
  ASSERT_EQ(Execute(rec::a116::kTag), kActionDone);
  for (const wchar_t* gone : {L"Guide.hlp", L"Guide.gid", L"Guide.fts", L"Guide.ann", L"Grid.ocx", L"Grid.oca",
                              L"Plain.txt", L"Plain.txt.local"}) {
    EXPECT_FALSE(Exists(scratch() / gone)) << Utf8(gone);
  }
  EXPECT_TRUE(Exists(scratch() / L"Plain.gid"));
  EXPECT_FALSE(Get(*plain, rec::file::FileFlags) & kFileLocalMade);
  EXPECT_EQ(Trace(0x74040).size(), 1u);
}

TEST_F(FileRemoveTest, MarkedFilesStayUnderKeepMarkedItems) {
  Record* file = Installed(L"marked.txt", -3);
  Set(*file, rec::insi::ItemFlags, kItemKeepMarked);
  keepMarked = 1;
  Index();
  ASSERT_EQ(Execute(rec::a116::kTag), kActionDone);
  EXPECT_TRUE(Exists(TargetOf(*file)));
  EXPECT_EQ(InstallStateOf(*file), kItemInstalledNew);
}

TEST_F(FileRemoveTest, TheBackupMadeBeforeAReplacementIsCopiedBackOnRemoval) {
  mode = 1;
  const std::wstring cache = scratch() / L"Cache";
  CreateDirectoryW(cache.c_str(), nullptr);
  Symbol(L"VelProductFolder", cache, kSymbolProductFolder);
  sourceFolder = scratch() / L"source";
  CreateDirectoryW(sourceFolder.c_str(), nullptr);
  WriteText(sourceFolder + L"\\lib.dll", "ours");
  const std::wstring target = scratch().Write(L"lib.dll", "the system's");
  Record* file = File(*folder_, L"lib.dll", 5, -4, kFileExternal);
  Request(*file, 5);
  Index();
  Record* install = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &install), kActionDone);
  Commit(*install, db());
  const std::wstring backup = Get(*file, rec::file::BackupPath);
  EXPECT_EQ(FindIgnoreCase(backup, cache), 0u) << Utf8(backup);
  EXPECT_EQ(backup.substr(backup.size() - 4), L"._bu");
  EXPECT_EQ(ReadAll(backup), "the system's");
  EXPECT_TRUE(Get(*file, rec::file::FileFlags) & kFileBackupAttempted);
  bool tracked = false;
  for (Record* record : db().trackedPaths) {
    if (Get(*record, rec::fsta::Path) == backup) tracked = TrackStateOf(*record) == kTrackOwned;
  }
  EXPECT_TRUE(tracked);
  EXPECT_EQ(ReadAll(target), "ours");

  mode = 2;
  Request(*file, -4);
  ASSERT_EQ(Execute(rec::a116::kTag), kActionDone);
  EXPECT_EQ(ReadAll(target), "the system's");
  ASSERT_EQ(Trace(0x7402A).size(), 1u);
  EXPECT_EQ(Trace(0x7402A)[0], Utf8(target + L"|" + backup + L"|0"));
}

}  // namespace
}  // namespace vel::testing
