// The folder symbols on the running system (Wine here) after the start-up,
// the per-user redirection and the watched target folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "runtime/folder_ops.h"
#include "tests/variables/predefined_test_support.h"
#include "variables/predefined_redirect.h"

namespace vel::testing {
namespace {

using namespace predefined;

// Drives the folder symbols end to end and compares the results with Win32 calls and with the
// table behind SystemFolderEntry. FolderSymbols runs InitSymbols in its SetUp; its tests then read
// expanded text with Value, or stored text with Raw where the wording of a redirection matters.
// TargetFolder first installs volume hooks and creates two folder symbols, then runs InitSymbols,
// so the watch on the symbol named by PRIMARYFOLDER starts during SetUp. Its tests change symbols
// and read the volume path and space symbols afterwards.
bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also accept a path
  // that does not exist; the comparison has to come first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The size check protects the two index reads. "C:\" is the shortest path accepted; "C:" and a
// network path fail, and the drive letter itself is not examined.
bool IsAbsoluteDrivePath(const std::wstring& path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

class FolderSymbols : public PredefinedTest {
 protected:
  void SetUp() override {
    PredefinedTest::SetUp();
    InitSymbols(db(), facts_);
  }
  StartupSymbolFacts facts_;
};

TEST_F(FolderSymbols, SystemFoldersAreTheSystemsFolders) {
  // One buffer serves four calls, so each comparison has to follow its own call before the next
  // one overwrites the text.
  wchar_t expected[MAX_PATH + 1];
  GetWindowsDirectoryW(expected, MAX_PATH);
  EXPECT_EQ(Value(107), expected);
  GetSystemDirectoryW(expected, MAX_PATH);
  EXPECT_EQ(Value(104), expected);  // System64Folder: the native system folder
  GetTempPathW(MAX_PATH, expected);
  // GetTempPathW ends its result with a backslash and the symbol does not, hence the one appended
  // here.
  EXPECT_EQ(Value(106) + L"\\", expected);
  GetEnvironmentVariableW(L"SystemDrive", expected, MAX_PATH);
  EXPECT_EQ(Value(108), expected);
  EXPECT_EQ(Value(418), Value(107) + L"\\Installer");
  EXPECT_EQ(Value(114), Value(104));  // the native one on this 64-bit engine
}

// The 64-bit engine reads the 32-bit folders into the plain symbols and the
// native ones into the "64" symbols; each pair names two existing folders.
TEST_F(FolderSymbols, ThirtyTwoAndSixtyFourBitPairsDiffer) {
  struct Pair {
    uint32_t x86;
    uint32_t x64;
    const wchar_t* x86End;
  };
  // The third pair has no ending to compare: its null x86End skips that check, and the 32-bit
  // system folder is compared with the folder table after the loop.
  const Pair kPairs[] = {
      {kProgramFilesFolder, kProgramFiles64Folder, L"Program Files (x86)"},
      {kCommonFilesFolder, kCommonFiles64Folder, L"Program Files (x86)\\Common Files"},
      {105, 104, nullptr},  // SystemFolder, System64Folder
  };
  for (const Pair& p : kPairs) {
    std::wstring a = Value(p.x86);
    std::wstring b = Value(p.x64);
    EXPECT_NE(_wcsicmp(a.c_str(), b.c_str()), 0) << p.x86 << " " << Utf8(a);
    for (const std::wstring& path : {a, b}) {
      EXPECT_TRUE(IsAbsoluteDrivePath(path)) << Utf8(path);
      EXPECT_TRUE(IsFolder(path)) << Utf8(path);
    }
    if (p.x86End) {
      std::wstring end(p.x86End);
      // The size test comes first because the subtraction would otherwise point before the start
      // of the text. For "C:\Program Files (x86)", 22 characters against an ending of 19, the
      // comparison starts at index 3.
      EXPECT_TRUE(a.size() > end.size() && _wcsicmp(a.c_str() + a.size() - end.size(), end.c_str()) == 0)
          << Utf8(a);
    }
  }
  EXPECT_EQ(Value(kProgramFilesXFolder), Value(kProgramFiles64Folder));
  EXPECT_EQ(Value(kCommonFilesXFolder), Value(kCommonFiles64Folder));
  EXPECT_EQ(Value(105), SystemFolderEntry(kFolderSystemWow64));
}

TEST_F(FolderSymbols, ShellFoldersAreAbsoluteAndTheCommonOnesExist) {
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    // Rows outside 200 to 320 are no shell folders. Those inside must give a drive path, but
    // existence is demanded just for the numbers listed in the next loop.
    if (row.number < 200 || row.number > 320) continue;
    std::wstring path = Value(row.number);
    EXPECT_TRUE(IsAbsoluteDrivePath(path)) << row.number << " " << Utf8(row.name) << " = " << Utf8(path);
  }
  // AppData, Desktop, LocalAppData, Personal, Profile, ProgramMenu, StartMenu,
  // Startup, Templates and their all-users counterparts.
  for (uint32_t number : {201u, 204u, 207u, 211u, 213u, 215u, 218u, 219u, 220u, 301u, 304u, 311u, 313u, 315u, 318u,
                          319u}) {
    EXPECT_TRUE(IsFolder(Value(number))) << number << " = " << Utf8(Value(number));
  }
  EXPECT_EQ(_wcsicmp(Value(213).c_str(), SystemFolderEntry(kFolderUserProfile)), 0);
  wchar_t allUsers[MAX_PATH];
  GetEnvironmentVariableW(L"ALLUSERSPROFILE", allUsers, MAX_PATH);
  // The table entry may be empty; the environment variable read above then supplies the expected
  // value.
  std::wstring table = SystemFolderEntry(kFolderAllUsersProfile);
  EXPECT_EQ(Value(313), table.empty() ? std::wstring(allUsers) : table);
}

TEST_F(FolderSymbols, PerUserProgramFoldersFollowLocalAppData) {
  RedirectFoldersPerUser(db(), kRedirectProgramFiles);
  // The redirection stores expressions and not finished paths. That is why changing symbol 207 to
  // D:\Local below shows up in the next read as D:\Local\Programs32.
  EXPECT_EQ(Raw(kProgramFilesFolder), LR"(<LocalAppDataFolder>\Programs32)");
  EXPECT_EQ(Raw(kProgramFiles64Folder), LR"(<LocalAppDataFolder>\Programs64)");
  EXPECT_EQ(Raw(kProgramFilesXFolder), LR"(<LocalAppDataFolder>\Programs)");
  EXPECT_EQ(Value(kProgramFilesFolder), Value(207) + L"\\Programs32");
  SetSymbolValue(db(), 207, LR"(D:\Local)");
  EXPECT_EQ(Value(kProgramFilesFolder), LR"(D:\Local\Programs32)");
  // The other groups are left alone.
  EXPECT_EQ(Raw(kCommonFilesFolder).find(L"LocalAppDataFolder"), std::wstring::npos);
  EXPECT_EQ(Raw(418), LR"(<WindowsFolder>\Installer)");
  // Position 1 is right after the opening "<", so symbol 301 still starts with its $shpath call
  // and was not redirected.
  EXPECT_EQ(Raw(301).find(L"$shpath"), 1u);
}

TEST_F(FolderSymbols, RedirectMasks) {
  struct Case {
    uint32_t mask;
    bool programs, common, cache, shell;
  };
  // 0x2 moves the common files folders, 0x4 the cache folder and the shell folders, and 0x80 the
  // cache folder alone. 0x87 adds bit 0x1 to these, which brings in the program folders; the bits
  // of 0x78 change nothing that is checked here.
  const Case kCases[] = {
      {0x0, false, false, false, false}, {0x2, false, true, false, false}, {0x4, false, false, true, true},
      {0x80, false, false, true, false}, {0x87, true, true, true, true},   {0x78, false, false, false, false},
  };
  for (const Case& c : kCases) {
    // A redirection stays in the database, so every mask starts from a new one. The qualified
    // calls bypass FolderSymbols::SetUp, which means InitSymbols does not run again and the masks
    // act on values it has not touched.
    PredefinedTest::TearDown();
    PredefinedTest::SetUp();
    RedirectFoldersPerUser(db(), c.mask);
    // rfind with position 0 can match at the start only, which makes it a prefix test.
    auto below = [&](uint32_t number) { return Raw(number).rfind(L"<LocalAppDataFolder>\\", 0) == 0; };
    EXPECT_EQ(below(kProgramFiles64Folder), c.programs) << c.mask;
    EXPECT_EQ(below(kCommonFilesFolder), c.common) << c.mask;
    EXPECT_EQ(Raw(kCommonFiles64Folder) == LR"(<LocalAppDataFolder>\Common64)", c.common) << c.mask;
    EXPECT_EQ(Raw(kCommonFilesXFolder) == LR"(<LocalAppDataFolder>\Common)", c.common) << c.mask;
    EXPECT_EQ(Raw(418) == LR"(<LocalAppDataFolder>\Installer)", c.cache) << c.mask;
    EXPECT_EQ(Raw(300) == L"<AdminToolsFolder>", c.shell) << c.mask;
    EXPECT_EQ(Raw(319) == L"<StartupFolder>", c.shell) << c.mask;
  }
}

TEST_F(FolderSymbols, AllUsersFoldersPointAtTheirPerUserFolders) {
  // Without a per-user PersonalFolder, CommonDocumentsFolder keeps its value.
  Record* personal = FindSymbolByNumber(db(), 211);
  ASSERT_NE(personal, nullptr);
  ASSERT_EQ(RemoveRecord(db(), personal), 0u);
  // The index is rebuilt after the removal and before the next lookup by number, so the
  // redirection works from symbols without 211.
  ASSERT_EQ(IndexSymbols(db()), 0u);
  std::wstring documents = Raw(311);

  RedirectFoldersPerUser(db(), kRedirectShellFolders);
  const std::pair<uint32_t, const wchar_t*> kRedirected[] = {
      {300, L"<AdminToolsFolder>"},   {301, L"<AppDataFolder>"},       {304, L"<DesktopFolder>"},
      {305, L"<FavoritesFolder>"},    {313, L"<ProfileFolder>"},       {314, L"<ProgramGroupFolder>"},
      {315, L"<ProgramMenuFolder>"},  {318, L"<StartMenuFolder>"},     {319, L"<StartupFolder>"},
      {320, L"<TemplateFolder>"},
  };
  for (const auto& [number, value] : kRedirected) EXPECT_EQ(Raw(number), value) << number;
  EXPECT_EQ(Raw(311), documents);
  EXPECT_EQ(Value(301), Value(201));
  // Redirecting the shell folders takes the cache folder 418 along, as the 0x4 row of the mask
  // test also shows.
  EXPECT_EQ(Value(418), Value(207) + L"\\Installer");
}

class TargetFolder : public PredefinedTest {
 protected:
  void SetUp() override {
    PredefinedTest::SetUp();
    required_ = 0;
    // No real volume reports this number, so a test can tell from it whether the hook was called
    // at all.
    reported_ = ~0ull;
    // The hooks are lambdas without captures and can reach static members only. The two counters
    // are therefore static and have to be reset for each test.
    TargetVolume().requiredBytes = [] { return required_; };
    TargetVolume().freeSpaceChanged = [](uint64_t bytes) { reported_ = bytes; };
    // Both symbols must exist before InitSymbols, because PRIMARYFOLDER holds the name INSTALLDIR
    // and start-up looks for a symbol of that name to watch.
    ASSERT_NE(CreateSymbol(db(), 0, L"INSTALLDIR", L"<ProgramFiles64Folder>\\Vendor\\Product"), nullptr);
    ASSERT_NE(CreateSymbol(db(), 0, L"OTHERDIR", LR"(Z:\tmp\other)"), nullptr);
    InitSymbols(db(), facts_);
  }

  static uint64_t FreeBytes(const wchar_t* root) {
    DiskSpace space;
    EXPECT_EQ(DiskFreeSpace(root, space), 0u);
    return space.freeToCaller;
  }
  // Free space moves while the tests of other programs write files: compare
  // with some slack.
  static void ExpectNear(const std::wstring& value, uint64_t expected) {
    uint64_t actual = _wcstoui64(value.c_str(), nullptr, 10);
    // The larger value comes first because an unsigned difference would wrap around. The accepted
    // slack is 512 << 20, or 536870912 bytes.
    uint64_t difference = actual > expected ? actual - expected : expected - actual;
    EXPECT_LT(difference, 512ull << 20) << Utf8(value) << " vs " << expected;
  }

  StartupSymbolFacts facts_;
  static uint64_t required_;
  static uint64_t reported_;
};
uint64_t TargetFolder::required_ = 0;
uint64_t TargetFolder::reported_ = 0;

TEST_F(TargetFolder, StartUpWatchesTheFolderThatPrimaryFolderNames) {
  EXPECT_EQ(Raw(kPrimaryVolumePath), L"C:");
  uint64_t free = FreeBytes(L"C:\\");
  // Nothing is required yet, so available and remaining space are both compared with the same
  // number.
  ExpectNear(Raw(kPrimaryVolumeSpaceAvailable), free);
  ExpectNear(Raw(kPrimaryVolumeSpaceRemaining), free);
  EXPECT_NE(reported_, ~0ull);
  ExpectNear(std::to_wstring(reported_), free);
}

TEST_F(TargetFolder, ChangesOfTheWatchedSymbolMoveTheVolume) {
  // The hook reads required_ while the symbol change is being handled, so the amount has to be set
  // before SetSymbolValue.
  required_ = 1ull << 20;
  SetSymbolValue(db(), L"INSTALLDIR", LR"(Z:\opt\product)");
  EXPECT_EQ(Raw(kPrimaryVolumePath), L"Z:");
  uint64_t free = FreeBytes(L"Z:\\");
  ExpectNear(Raw(kPrimaryVolumeSpaceAvailable), free);
  ExpectNear(Raw(kPrimaryVolumeSpaceRemaining), free - required_);

  required_ = ~0ull;  // more than any volume has
  SetSymbolValue(db(), L"INSTALLDIR", LR"(C:\product)");
  EXPECT_EQ(Raw(kPrimaryVolumePath), L"C:");
  // A demand above the free space gives 0 and does not wrap around to a huge number.
  EXPECT_EQ(Raw(kPrimaryVolumeSpaceRemaining), L"0");

  // A folder without a volume: no free space.
  SetSymbolValue(db(), L"INSTALLDIR", L"relative\\folder");
  EXPECT_EQ(Raw(kPrimaryVolumePath), L"");
  EXPECT_EQ(Raw(kPrimaryVolumeSpaceAvailable), L"0");
  EXPECT_EQ(reported_, 0u);
}

TEST_F(TargetFolder, ChangingPrimaryFolderMovesTheWatch) {
  // PRIMARYFOLDER carries a symbol name, not a path. Changing it recomputes the volume at once
  // from the value OTHERDIR already has.
  SetSymbolValue(db(), kPrimaryFolder, L"OTHERDIR");
  EXPECT_EQ(Raw(kPrimaryVolumePath), L"Z:");
  SetSymbolValue(db(), L"INSTALLDIR", LR"(C:\ignored)");  // no longer watched
  EXPECT_EQ(Raw(kPrimaryVolumePath), L"Z:");
  SetSymbolValue(db(), L"OTHERDIR", LR"(C:\followed)");
  EXPECT_EQ(Raw(kPrimaryVolumePath), L"C:");

  // A name of no symbol, or an empty one, ends the watch.
  for (const wchar_t* name : {L"NOSUCHDIR", L""}) {
    SetSymbolValue(db(), L"OTHERDIR", LR"(Z:\again)");
    SetSymbolValue(db(), kPrimaryFolder, name);
    EXPECT_EQ(WatchedSymbol(db()), nullptr);
    // The volume is read after the watch has ended, so the test fixes no particular path and
    // requires just that the next change of OTHERDIR leaves it alone.
    std::wstring before = Raw(kPrimaryVolumePath);
    SetSymbolValue(db(), L"OTHERDIR", LR"(C:\unwatched)");
    EXPECT_EQ(Raw(kPrimaryVolumePath), before) << Utf8(name);
  }
}

}  // namespace
}  // namespace vel::testing
