// a100 and a101: the frame of the installation proper.
#include <gtest/gtest.h>

#include "setup/run_state.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

using test::Utf8;

// Follows the install status through a100 and a101: the first takes it from none to installing and
// stamps the database on a fresh installation, the second requires that step, takes it to
// completed and settles whether a restart is needed. Tests that loop over cases make a new
// SetupState for each one but share the fixture's database and log. Each such case therefore sets
// its state fields, calls Load, runs the actions and unbinds the run's hosts before the state is
// freed.
class PrepareCompleteTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    // The product cache folder of this test, not created yet.
    SetSymbolValue(Db(), 409, TextView(Scratch() / L"Product"));
    // The name has to turn up in the trace that a100 writes when the installation starts.
    Set(Product(), rec::inst::ProductKeyName, std::wstring(L"WfPrepare"));
  }
};

TEST_F(PrepareCompleteTest, PreparationRefusesAWrongStatusOrMode) {
  struct Case {
    int32_t status;
    uint32_t mode;
  };
  // The first case pairs a valid mode with a status that is not none; the other two keep the right
  // status and use modes that a100 does not accept.
  const Case cases[] = {{kStatusInstalling, kModeInstall}, {kStatusNone, kModeUnknown}, {kStatusNone, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << " mode " << c.mode);
    // A new state loses what the fixture's SetUp put into it, so the quiet level and the other
    // fields are set again for each case.
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    S().QuietLevel = 1;
    S().FreshPackage = 1;
    S().InstallStatus = c.status;
    S().SetupMode = c.mode;
    Load();
    EXPECT_EQ(Run("a100"), kActionCancelled);
    // An engine failure: the run is failed, whatever the package's mask says.
    EXPECT_EQ(S().InstallStatus, kStatusFailed);
    EXPECT_EQ(S().ExitCode, 6u);
    // The stamp is still 0, so a refused run leaves no sign of a first installation in the
    // database.
    EXPECT_EQ(HeaderU64(Db(), kHeaderFirstInstall), 0u);
    UnbindRunHosts();
    // The fixture owns the database and the state only points to it, so the pointer is cleared
    // before the next case frees the state.
    S().Database = nullptr;
  }
}

TEST_F(PrepareCompleteTest, PreparationOfAFirstInstallationStampsTheDatabaseAndStartsTheInstallation) {
  Load();
  EXPECT_EQ(Run("a100"), kActionDone);
  EXPECT_EQ(S().InstallStatus, kStatusInstalling);
  EXPECT_NE(HeaderU64(Db(), kHeaderFirstInstall), 0u);
  EXPECT_EQ(Traces("0007204F").size(), 1u);
  EXPECT_EQ(Traces("00072050").size(), 1u);
  std::vector<std::string> started = Traces("00072002");
  ASSERT_EQ(started.size(), 1u);
  // A result of 0 from rfind means that the line starts with this text. What follows 0x is left
  // open.
  EXPECT_EQ(started[0].rfind(Utf8(S().ProductName) + "|1|0|0x", 0), 0u) << started[0];
  EXPECT_NE(started[0].find("|WfPrepare"), std::string::npos) << started[0];
}

TEST_F(PrepareCompleteTest, PreparationOfAnInstalledCopyOrARegistrationLeavesTheStampAlone) {
  // The stamp needs both a fresh package and install mode. Install runs here with FreshPackage 0,
  // and the other two modes run with 1, so each case lacks one of the two.
  for (uint32_t mode : {kModeInstall, kModeRegister, kModeRemove}) {
    SCOPED_TRACE(mode);
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    S().QuietLevel = 1;
    S().FreshPackage = mode == kModeInstall ? 0 : 1;
    S().SetupMode = mode;
    Load();
    EXPECT_EQ(Run("a100"), kActionDone);
    EXPECT_EQ(S().InstallStatus, kStatusInstalling);
    EXPECT_EQ(HeaderU64(Db(), kHeaderFirstInstall), 0u);
    UnbindRunHosts();
    S().Database = nullptr;
  }
}

TEST_F(PrepareCompleteTest, CompletionWithoutPreparationFailsAndLeavesTheStatus) {
  Load();
  // a100 has not run, so the status is still none. Unlike a refusal by a100, this fault does not
  // turn the status into failed.
  EXPECT_EQ(Run("a101"), kActionFault);
  EXPECT_EQ(S().InstallStatus, kStatusNone);
  EXPECT_EQ(S().RunPhase, kPhaseStartup);
  EXPECT_EQ(Traces("00072003"), std::vector<std::string>{"1|0"});
}

TEST_F(PrepareCompleteTest, CompletionCompletesAndSettlesTheRestart) {
  struct Case {
    uint32_t mode;
    int32_t rebootOption;
    uint32_t rebootNeeded;  // afterwards
    int32_t rebootOptionAfter;
  };
  // Options 2 and 3 lead to a restart when installing, repairing or resuming. Registering clears
  // the option to 0, and removing keeps it at 2 but needs no restart.
  const Case cases[] = {
      {kModeInstall, 0, 0, 0}, {kModeInstall, 2, 1, 2}, {kModeRepair, 2, 1, 2},
      {kModeResume, 3, 1, 3},  {kModeRegister, 2, 0, 0}, {kModeRemove, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " /b" << c.rebootOption);
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    S().QuietLevel = 1;
    S().SetupMode = c.mode;
    S().RebootOption = c.rebootOption;
    // Load copies the state into the mirrored variables, so the mode and the restart option must
    // be set before it.
    Load();
    ASSERT_EQ(Run("a100"), kActionDone);
    EXPECT_EQ(Run("a101"), kActionDone);
    EXPECT_EQ(S().InstallStatus, kStatusCompleted);
    EXPECT_EQ(S().RunPhase, kPhaseFinalizing);
    EXPECT_EQ(CurrentRebootNeeded(), c.rebootNeeded);
    EXPECT_EQ(CurrentRebootOption(), c.rebootOptionAfter);
    UnbindRunHosts();
    S().Database = nullptr;
  }
  // The log runs on through all the cases, so each trace must appear once per case, six times in
  // all.
  EXPECT_EQ(Traces("0007203E").size(), std::size(cases));
  EXPECT_EQ(Traces("0007203F").size(), std::size(cases));
}

TEST_F(PrepareCompleteTest, ADeferredRegistrationRunsTheCachedSetupAfterTheRestart) {
  // The restart option is still 0 here, so it is the deferred registration alone that makes the
  // restart necessary.
  S().RegisterAfterRestart = 1;
  S().CachedSetupPath = Scratch() / L"Product\\Setup.exe";
  // The post-boot action runs on the CPUs and platforms the start-up found.
  S().ActiveCpu = 0x100;
  // 0x101 includes the active CPU's bit 0x100.
  S().SupportedCpus = 0x101;
  Load();
  ASSERT_EQ(Run("a100"), kActionDone);
  EXPECT_EQ(Run("a101"), kActionDone);
  EXPECT_EQ(S().InstallStatus, kStatusCompleted);
  EXPECT_EQ(CurrentRebootNeeded(), 1u);
  // The post-boot action is a record of the database, saved with it; it
  // names the value it wrote (the product code) and its root.
  Record* postBoot = nullptr;
  ForEachRecord(Db(), rec::a211::kTag, [&](Record& r) {
    postBoot = &r;
    return false;
  });
  ASSERT_NE(postBoot, nullptr);
  const std::wstring name = Get(*postBoot, rec::a211::ValueName);
  EXPECT_EQ(name, ExpandedSymbol(Db(), 403));
  // The root is stored as a number. The step through intptr_t widens a signed value with its sign,
  // which is the form that predefined handles such as HKEY_CURRENT_USER have in 64-bit Windows.
  const HKEY root = reinterpret_cast<HKEY>(static_cast<intptr_t>(Get(*postBoot, rec::a211::RegistryRoot)));
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  wchar_t data[512] = {};
  DWORD size = sizeof(data);
  ASSERT_EQ(RegGetValueW(root, key, name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size), 0);
  // The path is quoted because it may contain spaces, and /register stays outside the quotes as an
  // argument.
  EXPECT_EQ(std::wstring(data), L"\"" + S().CachedSetupPath + L"\" /register");
  // The entry is in the real RunOnce key. If it stayed, Windows would try to start the scratch
  // folder's Setup.exe at a later logon.
  RegDeleteKeyValueW(root, key, name.c_str());
}

}  // namespace
}  // namespace vel
