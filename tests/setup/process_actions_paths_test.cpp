// a142: folders, files and registry keys get their paths from the
// variables; a reference that does not resolve is an engine failure.
#include <gtest/gtest.h>

#include "containers/localized_text.h"
#include "setup/restart_manager.h"
#include "setup/run_state.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

// Builds folder, file and registry key records and lets a142 work out their paths: folders and
// keys name a variable, files point to a folder record by id. Records are added before Load, which
// indexes the database. A bad folder ends the action with kActionCancelled, a bad file or key with
// kActionFault, and in both cases the install status becomes failed. The last two tests follow the
// same action into the Restart Manager, which is told of the files about to be replaced.
class PathsTest : public test::ProcessActionTest {
 protected:
  // The parent is the id of another folder record, and 0 means none. Any other id that matches no
  // record makes a142 fail.
  Record* Folder(const std::wstring& symbol, uint64_t parent = 0) {
    Record* folder = Add(rec::fldr::kTag);
    Set(*folder, rec::fldr::FolderSymbol, symbol);
    Set(*folder, rec::fldr::ParentRef, parent);
    return folder;
  }
  Record* File(const Record& folder, const std::wstring& name) {
    Record* file = Add(rec::file::kTag);
    Set(*file, rec::file::FolderRef, folder.id);
    Set(*file, rec::file::AuthoredName, name);
    Set(*file, rec::file::TargetName, LocalizedText{name, {}});
    return file;
  }
  Record* Key(const std::wstring& symbol) {
    Record* key = Add(rec::regk::kTag);
    Set(*key, rec::regk::KeySymbol, symbol);
    return key;
  }
  static const std::wstring& PathOf(const Record& folder) { return Get(folder, rec::fldr::FolderPath); }
};

TEST_F(PathsTest, FoldersFilesAndKeysAreResolvedFromTheVariables) {
  Symbol(L"INSTALLDIR", L"C:\\Apps\\<ProductTitle>");
  // The colon is not allowed in a folder name, so folder paths get Wf_Paths, while the registry
  // key path keeps Wf:Paths.
  Symbol(L"ProductTitle", L"Wf:Paths");
  Symbol(L"BINDIR", L"<INSTALLDIR>\\bin");
  Symbol(L"PRODUCTKEY", L"HKEY_CURRENT_USER\\Software\\<ProductTitle>");
  // The subfolder is added before its parent on purpose, so that the order checked below cannot
  // come from the order of insertion.
  Record* bin = Folder(L"BINDIR");
  Record* install = Folder(L"INSTALLDIR");
  Folder(L"BINDIR", install->id);
  Record* installed = Folder(L"INSTALLDIR");
  // A folder already marked as installed keeps its stored path, although its variable now leads to
  // C:\\Apps\\Wf_Paths.
  Set(*installed, rec::fldr::FolderPath, std::wstring(L"D:\\Old"));
  Set(*installed, rec::insi::InstallState, 1);
  Record* program = File(*bin, L"program.exe");
  Record* key = Key(L"PRODUCTKEY");
  Load();

  EXPECT_EQ(Run("a142"), kActionDone);
  EXPECT_EQ(PathOf(*install), L"C:\\Apps\\Wf_Paths");
  EXPECT_EQ(PathOf(*bin), L"C:\\Apps\\Wf_Paths\\bin");
  EXPECT_EQ(PathOf(*installed), L"D:\\Old");
  // The resolved and cleaned path is written back to the variable, which no longer contains a
  // reference.
  EXPECT_EQ(GetSymbolText(*FindSymbolByName(Db(), L"INSTALLDIR")), L"C:\\Apps\\Wf_Paths");
  EXPECT_EQ(Get(*program, rec::file::TargetPath), L"C:\\Apps\\Wf_Paths\\bin\\program.exe");
  EXPECT_EQ(Get(*key, rec::regk::KeyPath), L"HKEY_CURRENT_USER\\Software\\Wf:Paths");
  // The folder list ends up in the order of the paths, a folder before its subfolders.
  ASSERT_EQ(Db().folders.Count(), 4u);
  // CompareStringOrdinal gives 1, 2 or 3 for less, equal or greater, so at most CSTR_EQUAL means
  // in order. Equal has to pass, because two of the records share the BINDIR path.
  for (size_t i = 1; i < Db().folders.Count(); ++i)
    EXPECT_LE(CompareStringOrdinal(PathOf(*Db().folders.Get(i - 1)).c_str(), -1, PathOf(*Db().folders.Get(i)).c_str(),
                                   -1, TRUE),
              CSTR_EQUAL);
  EXPECT_EQ(Traces("0007203C").size(), 1u);
  EXPECT_EQ(Traces("0007203D").size(), 1u);
  EXPECT_EQ(S().InstallStatus, kStatusNone);
}

TEST_F(PathsTest, AnUnknownFolderSymbolIsAnEngineFailure) {
  Folder(L"NOSUCHFOLDER");
  Load();
  SetInstallStatus(kStatusInstalling);
  EXPECT_EQ(Run("a142"), kActionCancelled);
  EXPECT_EQ(S().InstallStatus, kStatusFailed);
  EXPECT_EQ(Traces("0007C028"), std::vector<std::string>{"NOSUCHFOLDER"});
  EXPECT_TRUE(Traces("0007203D").empty());
}

TEST_F(PathsTest, AnUnresolvedParentIsAnEngineFailure) {
  Symbol(L"INSTALLDIR", L"C:\\Apps");
  // The variable resolves, so the parent id that belongs to no record is the only cause of the
  // failure. The trace shows the id in hexadecimal.
  Folder(L"INSTALLDIR", 0x1234ABCDull);
  Load();
  SetInstallStatus(kStatusInstalling);
  EXPECT_EQ(Run("a142"), kActionCancelled);
  EXPECT_EQ(S().InstallStatus, kStatusFailed);
  EXPECT_EQ(Traces("0007C036"), std::vector<std::string>{"INSTALLDIR|1234ABCD"});
}

TEST_F(PathsTest, AFileWithoutItsFolderOrAKeyWithoutItsSymbolFails) {
  Symbol(L"INSTALLDIR", L"C:\\Apps");
  Record* install = Folder(L"INSTALLDIR");
  Record* orphan = File(*install, L"orphan.dll");
  Set(*orphan, rec::file::FolderRef, uint64_t{0x77});
  Load();
  SetInstallStatus(kStatusInstalling);
  EXPECT_EQ(Run("a142"), kActionFault);
  EXPECT_EQ(S().InstallStatus, kStatusFailed);
  EXPECT_EQ(Traces("0007C02A"), std::vector<std::string>{"orphan.dll|77"});

  // The second half keeps the database but starts from a new state, so the failed status of the
  // first run is gone. The quiet level has to be set again, and the file gets its folder back so
  // that only the key can fail.
  FreeSetupState();
  ASSERT_TRUE(InitSetupState());
  S().QuietLevel = 1;
  Set(*orphan, rec::file::FolderRef, install->id);
  Key(L"NOSUCHKEY");
  Load();
  SetInstallStatus(kStatusInstalling);
  EXPECT_EQ(Run("a142"), kActionFault);
  EXPECT_EQ(S().InstallStatus, kStatusFailed);
  EXPECT_EQ(Traces("0007C029"), std::vector<std::string>{"NOSUCHKEY"});
}

TEST_F(PathsTest, TheRestartManagerStepRunsOnlyWhenAskedForAndAvailable) {
  // Bit 11 of the product flags asks for the Restart Manager step. With the state set to
  // unavailable the step must still be skipped without failing the action.
  Set(Product(), rec::inst::ProductFlags, 1u << 11);
  S().RmState = kRmUnavailable;
  Load();
  EXPECT_EQ(Run("a142"), kActionDone);
  EXPECT_TRUE(Traces("00072049").empty());
  // With a session open the shutdown runs (no file is registered).
  S().RmState = kRmNotLoaded;
  // The session can only begin after a successful RmInit, and the || keeps that order. A machine
  // where either fails skips the rest of the test.
  if (RmInit() != 0 || RmBegin() != 0) GTEST_SKIP() << "no Restart Manager here";
  EXPECT_EQ(Run("a142"), kActionDone);
  EXPECT_EQ(Traces("00072049").size(), 1u);
  EXPECT_EQ(Traces("0007204A").size(), 1u);
  EXPECT_EQ(S().RmState, kRmAppsShutDown);
  // Applications are restarted while the session is still open. After that the session ends, and
  // the release comes last.
  EXPECT_EQ(RmRestartApps(), 0u);
  EXPECT_EQ(RmEnd(), 0u);
  RmRelease();
}

TEST_F(PathsTest, OnlyFilesAboutToBeReplacedGoToTheRestartManager) {
  Symbol(L"INSTALLDIR", Scratch() / L"Program");
  Record* install = Folder(L"INSTALLDIR");
  ASSERT_TRUE(CreateDirectoryW((Scratch() / L"Program").c_str(), nullptr));
  Scratch().Write(L"Program\\old.dll", "old");
  Scratch().Write(L"Program\\same.dll", "same");
  struct Planned {
    const wchar_t* name;
    int32_t installAction;
  };
  // 5 replaces an existing file, 1 keeps it; a file that is not there is new.
  const Planned planned[] = {{L"old.dll", 5}, {L"new.dll", 5}, {L"same.dll", 1}, {L"skipped.dll", 0}};
  // Only old.dll meets both conditions, action 5 and a file on disk. new.dll has the action but no
  // file, same.dll has a file but action 1, and skipped.dll has neither.
  for (const Planned& p : planned) Set(*File(*install, p.name), rec::insi::InstallAction, p.installAction);
  Set(Product(), rec::inst::ProductFlags, 1u << 11);
  SetSymbolValue(Db(), 409, TextView(Scratch() / L"Cache"));
  Load();
  ASSERT_EQ(Run("a100"), kActionDone);  // plans the items
  ASSERT_EQ(RmInit(), 0u);
  ASSERT_EQ(RmBegin(), 0u);
  EXPECT_EQ(Run("a142"), kActionDone);
  EXPECT_EQ(S().RmState, kRmAppsShutDown);
  EXPECT_EQ(FilesToReplace(Db()), std::vector<std::wstring>{Scratch() / L"Program\\old.dll"});
  EXPECT_EQ(RmRestartApps(), 0u);
  EXPECT_EQ(RmEnd(), 0u);
  RmRelease();
}

}  // namespace
}  // namespace vel
