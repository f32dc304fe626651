// Another product's uninstall entry and its removal (a210) with the real
// probe program as the uninstaller: the commands made fit for a silent run,
// the entry's kinds and built commands, and each way a removal goes on, is
// skipped or refuses the installation.
#include <gtest/gtest.h>

#include "containers/record_types.h"
#include "external/program_actions.h"
#include "external/run_program.h"
#include "external/uninstall_entry.h"
#include "runtime/handles.h"
#include "tests/external/beside_tests.h"
#include "tests/items/items_fixture.h"
#include "variables/symbols.h"

namespace vel::testing {
namespace {

// Drives removals by writing a real uninstall key under HKEY_LOCAL_MACHINE, building an a210
// record that names it and calling the handler bound to the record's tag. The engine's callbacks
// are replaced by lambdas that reach the running test through current_, so a test sets the quiet
// level and the answer and reads back the exit code and the questions. Whether an uninstaller ran
// is read from a marker file that the probe writes. The command builders are also checked without
// the registry, on entries made in memory.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

UninstallEntry Entry(UninstallerKind kind, std::wstring command, bool quiet = false) {
  UninstallEntry e;
  e.kind = kind;
  e.command = std::move(command);
  e.quietCommand = quiet;
  return e;
}

TEST(UninstallCommandTest, TheRemovalAndRepairCommandsFollowTheKindOfSetup) {
  using enum UninstallerKind;
  struct Case {
    UninstallEntry entry;
    // Extra options take the place of the added /u and quiet switch: with /silent at level 2 the
    // removal ends in /remove /silent, while the repair command, which is not given them, still
    // gets /q2.
    const wchar_t* extra;
    bool noUpdateRemoval;
    uint32_t quiet;
    // /remove is added only when the command lacks it, compared without regard to case, so /REMOVE
    // stays as written; a /q already present does not stop a second one. For Windows Installer /I
    // becomes /x, since /I would not remove the product.
    const wchar_t* removal;
    // /remove gives way to /repair, and /I or /X to /f; a command of kind Other comes back as it
    // was.
    const wchar_t* repair;
  } cases[] = {
      {Entry(ThisSystem, L"\"C:\\P\\Setup.exe\" /remove /q"), L"", false, 1, L"\"C:\\P\\Setup.exe\" /remove /q /u /q",
       L"\"C:\\P\\Setup.exe\" /repair /q /q"},
      {Entry(ThisSystem, L"\"C:\\P\\Setup.exe\""), L"", true, 2, L"\"C:\\P\\Setup.exe\" /remove /q2",
       L"\"C:\\P\\Setup.exe\" /repair /q2"},
      {Entry(ThisSystem, L"\"C:\\P\\Setup.exe\" /REMOVE"), L"", false, 0, L"\"C:\\P\\Setup.exe\" /REMOVE /u /q",
       L"\"C:\\P\\Setup.exe\" /repair /q"},
      {Entry(ThisSystem, L"\"C:\\P\\Setup.exe\" /remove"), L"/silent", false, 2, L"\"C:\\P\\Setup.exe\" /remove /silent",
       L"\"C:\\P\\Setup.exe\" /repair /q2"},
      {Entry(WindowsInstaller, L"MsiExec.exe /I{1234}"), L"", false, 1, L"MsiExec.exe /x{1234} /q",
       L"MsiExec.exe /f{1234} /q"},
      {Entry(WindowsInstaller, L"MsiExec.exe /X{1234}"), L"", false, 1, L"MsiExec.exe /X{1234} /q",
       L"MsiExec.exe /f{1234} /q"},
      {Entry(Other, L"C:\\Other\\unins000.exe"), L"", false, 2, L"C:\\Other\\unins000.exe", L"C:\\Other\\unins000.exe"},
      {Entry(Other, L"C:\\Other\\unins000.exe"), L"/VERYSILENT", false, 2, L"C:\\Other\\unins000.exe /VERYSILENT",
       L"C:\\Other\\unins000.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.entry.command));
    EXPECT_EQ(RemovalCommand(c.entry, c.extra, c.noUpdateRemoval, c.quiet), c.removal);
    EXPECT_EQ(RepairCommand(c.entry, c.quiet), c.repair);
  }
  EXPECT_TRUE(RunsSilently(Entry(ThisSystem, L"x"), L""));
  EXPECT_TRUE(RunsSilently(Entry(WindowsInstaller, L"x"), L""));
  // The kind alone decides the two checks above; for Other either a quiet command or some extra
  // options are needed, and with neither the answer is no.
  EXPECT_TRUE(RunsSilently(Entry(Other, L"x", true), L""));
  EXPECT_TRUE(RunsSilently(Entry(Other, L"x"), L"/S"));
  EXPECT_FALSE(RunsSilently(Entry(Other, L"x"), L""));
}

// Ends in a backslash because key_ is appended directly. key_ must not be empty when the path is
// used, or TearDown's delete would be aimed at the key that holds every product's entry.
constexpr wchar_t kUninstallPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class OtherProductTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    Symbol(L"LastExitCode", L"", kSymbolLastExitCode);
    Symbol(L"LastStdout", L"", kSymbolLastStdout);
    Symbol(L"CommonAppDataFolder", L"C:\\ProgramData", 301);
    Symbol(L"SystemXFolder", L"C:\\windows\\system32", 114);
    key_ = L"VelOtherProductTest-" + std::to_wstring(GetCurrentProcessId());
    EngineHost().pumpMessages = [] {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    };
    EngineHost().quietLevel = [] { return static_cast<OtherProductTest*>(current_)->quiet; };
    // The first non-zero code stays: after 14, a later 5 still returns 14.
    EngineHost().setExitCode = [](uint32_t code) {
      auto* self = static_cast<OtherProductTest*>(current_);
      if (self->exitCode == 0) self->exitCode = code;
      return self->exitCode;
    };
    // The id is noted before the answer is chosen, so questions shows a call even in a quiet run,
    // where the caller's default answer comes back instead of the test's.
    EngineHost().messageBox = [](HWND, UINT, int answer, uintptr_t id, va_list) {
      auto* self = static_cast<OtherProductTest*>(current_);
      self->questions.push_back(static_cast<uint32_t>(id));
      return self->quiet ? answer : self->answer;
    };
    for (const ActionBinding& binding : ExternalActionBindings()) Bind(binding.tag, binding.table);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kUninstallPath + key_).c_str());
    ItemsTest::TearDown();
  }

  // The entry with these values (strings, or numbers for the DWORDs).
  void WriteEntry(std::initializer_list<std::pair<const wchar_t*, std::wstring>> strings, DWORD velVersion = 0) {
    UniqueKey key;
    // Opens the key if it is there already, so values of an earlier WriteEntry in the same test
    // remain unless overwritten. A failure here leaves only this function, not the test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kUninstallPath + key_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, key.out(), nullptr),
              0);
    for (const auto& [name, value] : strings)
      RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // Zero writes no VelVersion but does not remove an earlier one.
    if (velVersion)
      RegSetValueExW(key.get(), L"VelVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&velVersion), 4);
  }

  // Mode 1 removes or refuses, mode 2 skips what cannot run silently, modes 0 and 3 leave the
  // product alone; uninstallFlags 1 asks the user first. The default flags lack kProgramWait, yet
  // the exit code 5 of a later test arrives, so a removal waits for its uninstaller regardless.
  Record* Removal(int32_t mode, uint32_t uninstallFlags, uint32_t flags = kProgramInExecute) {
    Record* action = Add(rec::a210::kTag);
    Set(*action, rec::a000::Name, std::wstring(L"RemoveOld"));
    Set(*action, rec::a000::ActionFlags, flags);
    Set(*action, rec::a215::WaitTime, static_cast<uint32_t>(INFINITE));
    Set(*action, rec::a215::ShowMode, static_cast<int32_t>(SW_HIDE));
    Set(*action, rec::a210::UninstallMode, mode);
    Set(*action, rec::a210::UninstallFlags, uninstallFlags);
    Set(*action, rec::a210::ProductKey, key_);
    return action;
  }

  int32_t Execute(Record& action) { return HandlersOf(action)->Execute(action, db(), nullptr); }
  std::wstring Value(uint32_t number) { return ExpandedSymbol(db(), number); }
  // Options that a removal adds land behind these steps and would be read as steps too, so a
  // command that gets some has to end with exit.
  std::wstring Probe(const std::wstring& steps) { return L"\"" + BesideTests(L"probe_program.exe") + L"\" " + steps; }
  std::wstring Marker() const { return scratch() / L"removed.txt"; }
  bool Removed() const { return GetFileAttributesW(Marker().c_str()) != INVALID_FILE_ATTRIBUTES; }

  std::wstring key_;
  uint32_t quiet = 1;
  int answer = IDOK;
  uint32_t exitCode = 0;
  std::vector<uint32_t> questions;
};

TEST_F(OtherProductTest, AProductWithoutAnEntryIsNotInstalledAndModeZeroLeavesItAlone) {
  EXPECT_EQ(Execute(*Removal(1, 0)), kActionDone);
  EXPECT_EQ(Trace(0x7201A).size(), 1u);
  WriteEntry({{L"QuietUninstallString", Probe(L"write " + Marker() + L" x")}});
  EXPECT_EQ(Execute(*Removal(0, 0)), kActionDone);
  EXPECT_EQ(Trace(0x7201A).size(), 2u);
  EXPECT_EQ(Execute(*Removal(3, 0)), kActionDone);
  EXPECT_FALSE(Removed());
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(OtherProductTest, ASetupOfThisSystemIsRemovedAsAnUpdateRemovalAndQuietly) {
  // The probe stops at "exit 0", before the options the removal adds.
  WriteEntry({{L"DisplayName", L"Old"}, {L"QuietUninstallString", Probe(L"write " + Marker() + L" x exit 0")}}, 7000);
  quiet = 2;
  // Not the cleanup helper, which other tests of this prefix may be running.
  Record* removal = Removal(1, 1);
  Set(*removal, rec::a215::SecondProcess, std::wstring(L"VelNoSuchHelper.exe"));
  EXPECT_EQ(Execute(*removal), kActionDone);  // the question is not asked in a quiet run
  EXPECT_TRUE(Removed());
  EXPECT_TRUE(questions.empty());
  ASSERT_EQ(Trace(0x7402C).size(), 1u);
  // VelVersion makes the entry one of this system; its command has no /remove, so /remove, /u and
  // the level's /q2 follow in that order.
  EXPECT_NE(Trace(0x7402C)[0].find("exit 0 /remove /u /q2"), std::string::npos) << Trace(0x7402C)[0];
  EXPECT_EQ(Value(kSymbolLastExitCode), L"0");
  ASSERT_EQ(Trace(0x74044).size(), 1u);
}

TEST_F(OtherProductTest, ARemovalThatCannotRunSilentlyIsRefusedOrSkippedByTheMode) {
  // Only UninstallString and no VelVersion: kind Other, not quiet and, with no extra options, not
  // silent.
  WriteEntry({{L"DisplayName", L"Old"}, {L"UninstallString", Probe(L"write " + Marker() + L" x")}});
  EXPECT_EQ(Execute(*Removal(2, 0)), kActionDone);
  EXPECT_EQ(Trace(0x7A00F).size(), 1u);
  EXPECT_EQ(exitCode, 0u);

  EXPECT_EQ(Execute(*Removal(1, 0)), kActionCancelled);
  EXPECT_EQ(exitCode, 14u);
  // No uninstaller ran, so this value comes from the refusal itself, next to the setup's own code
  // 14.
  EXPECT_EQ(Value(kSymbolLastExitCode), L"1638");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, 0x80000800u);
  EXPECT_FALSE(failures[0].show);
  EXPECT_EQ(questions, std::vector<uint32_t>{270});
  EXPECT_FALSE(Removed());
}

TEST_F(OtherProductTest, TheUserDecidesWhenAskedAndCancelRefusesTheInstallation) {
  WriteEntry({{L"DisplayName", L"Old"}, {L"QuietUninstallString", Probe(L"write " + Marker() + L" x")}});
  quiet = 0;
  answer = IDCANCEL;
  EXPECT_EQ(Execute(*Removal(1, 1)), kActionCancelled);
  EXPECT_EQ(exitCode, 14u);
  EXPECT_EQ(questions, std::vector<uint32_t>{268});
  EXPECT_FALSE(Removed());

  // The refusal failed the run; a run that goes on asks again.
  installStatus = 1;
  answer = IDOK;
  EXPECT_EQ(Execute(*Removal(1, 1)), kActionDone);
  EXPECT_TRUE(Removed());
}

TEST_F(OtherProductTest, AnUninstallerThatFailsOrCannotStartFailsTheInstallationWhenTheFlagsSaySo) {
  struct Case {
    std::wstring command;
    uint32_t flags;
    int32_t result;
    // Exit code of the probe, or the error of the start when there was no program to run: 2 for
    // the missing file.
    const wchar_t* lastExitCode;
  } cases[] = {
      {Probe(L"exit 5"), kProgramInExecute, kActionDone, L"5"},
      {Probe(L"exit 5"), kProgramInExecute | kProgramFailsOnNonZero, kActionCancelled, L"5"},
      {L"\"C:\\nowhere\\unins.exe\" /S", kProgramInExecute | kProgramFailsOnNonZero, kActionCancelled, L"2"},
      {L"\"C:\\nowhere\\unins.exe\" /S", kProgramInExecute, kActionDone, L"2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.command));
    // A refused row leaves its failure and a failed run behind, which would carry into the next
    // row.
    failures.clear();
    installStatus = 1;
    WriteEntry({{L"QuietUninstallString", c.command}});
    EXPECT_EQ(Execute(*Removal(1, 0, c.flags)), c.result);
    EXPECT_EQ(Value(kSymbolLastExitCode), c.lastExitCode);
    EXPECT_EQ(failures.size(), c.result == kActionDone ? 0u : 1u);
    if (!failures.empty()) EXPECT_EQ(failures[0].classes, 0x1000u);
  }
  EXPECT_EQ(Trace(0x7C01E).size(), 2u);
}

TEST_F(OtherProductTest, AnEntryWithoutCommandsGetsTheCommandOfItsKindOrNone) {
  UniqueKey opened;
  UninstallEntry entry;
  WriteEntry({{L"DisplayName", L"Nothing"}});
  // Opened once: later WriteEntry calls change the same key, and each read through this handle
  // sees the new values.
  ASSERT_TRUE(OpenUninstallEntry(db(), key_, opened));
  EXPECT_FALSE(ReadUninstallCommand(db(), opened.get(), key_, UninstallVariant::Removal, entry));
  EXPECT_EQ(Trace(0x7A009).size(), 1u);
  EXPECT_EQ(Execute(*Removal(1, 0)), kActionDone);  // skipped, not refused
  EXPECT_TRUE(failures.empty());

  WriteEntry({}, 6000);
  ASSERT_TRUE(ReadUninstallCommand(db(), opened.get(), key_, UninstallVariant::Removal, entry));
  EXPECT_EQ(entry.kind, UninstallerKind::ThisSystem);
  EXPECT_EQ(entry.command, L"\"C:\\ProgramData\\Kelvar Installer\\" + key_ + L"\\Setup.exe\"");
  WriteEntry({}, 7000);
  ASSERT_TRUE(ReadUninstallCommand(db(), opened.get(), key_, UninstallVariant::Removal, entry));
  EXPECT_EQ(entry.command, L"\"C:\\ProgramData\\Orvex\\" + key_ + L"\\Setup.exe\"");

  DWORD one = 1;
  // WindowsInstaller outranks the VelVersion 7000 still in the key, and the Repair variant gives
  // /f with the key's name as the product.
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, (kUninstallPath + key_).c_str(), L"WindowsInstaller", REG_DWORD, &one, 4);
  ASSERT_TRUE(ReadUninstallCommand(db(), opened.get(), key_, UninstallVariant::Repair, entry));
  EXPECT_EQ(entry.kind, UninstallerKind::WindowsInstaller);
  EXPECT_EQ(entry.command, L"\"C:\\windows\\system32\\msiexec.exe\" /f " + key_);

  WriteEntry({{L"UninstallString", L"plain.exe"}, {L"QuietUninstallString", L"quiet.exe"}});
  ASSERT_TRUE(ReadUninstallCommand(db(), opened.get(), key_, UninstallVariant::Removal, entry));
  // The quiet command wins over the plain one, and a written command over the one that would be
  // built, as WindowsInstaller is still set.
  EXPECT_EQ(entry.command, L"quiet.exe");
  EXPECT_TRUE(entry.quietCommand);
}

}  // namespace
}  // namespace vel::testing
