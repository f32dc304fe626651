// a110: write access and free space of the installation folder and the
// product cache.
#include <gtest/gtest.h>

#include "runtime/folder_ops.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

using test::Utf8;

// Runs a110 against a scratch installation folder and product cache, with the size totals set by
// hand so that the real disk does not matter. Missing space refuses the run with exit code 16, a
// folder that cannot be written with 17. ForceInstall lets both pass and leaves the trace 0007A04E
// instead.
class OptionsTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    target_ = Scratch() / L"Program";
    // Variable 426 holds the name of the folder variable, not a path, so the tests move the target
    // by changing INSTALLDIR.
    SetSymbolValue(Db(), 426, L"INSTALLDIR");
    ASSERT_NE(Symbol(L"INSTALLDIR", target_), nullptr);
    SetSymbolValue(Db(), 409, TextView(Scratch() / L"Cache"));
    Load();
  }
  void Need(uint64_t installTotal, uint64_t freeSpace) {
    CurrentSizeTotals().InstallTotal = installTotal;
    CurrentSizeTotals().FreeSpace = freeSpace;
  }
  std::wstring target_;
};

TEST_F(OptionsTest, ATargetWithRoomPasses) {
  // One unit to spare is enough: 999 against 1000 passes, while 1000 against 1000 in the next test
  // does not.
  Need(999, 1000);
  EXPECT_EQ(Run("a110"), kActionDone);
  EXPECT_EQ(S().ExitCode, 0u);
  EXPECT_TRUE(Traces("0007A006").empty());
  EXPECT_TRUE(Traces("0007A007").empty());
}

TEST_F(OptionsTest, FreeSpaceEqualToTheNeedIsInsufficient) {
  Need(1000, 1000);
  EXPECT_EQ(Run("a110"), kActionCancelled);
  EXPECT_EQ(S().ExitCode, 16u);
  EXPECT_EQ(Traces("0007A006"), std::vector<std::string>{Utf8(target_) + "|1000|1000"});
}

TEST_F(OptionsTest, APackageWithoutAnInstallationFolderIsNotRefusedForSpace) {
  SetSymbolValue(Db(), L"INSTALLDIR", TextView(L""));
  // A need of 0 with 0 free would fail the comparison, so it is the empty folder that excuses this
  // package.
  Need(0, 0);  // nothing measured
  EXPECT_EQ(Run("a110"), kActionDone);
  EXPECT_EQ(S().ExitCode, 0u);
  EXPECT_TRUE(Traces("0007A006").empty());
}

TEST_F(OptionsTest, ForcedRunsPassOverTheMissingSpace) {
  S().ForceInstall = 1;
  Need(5000, 1000);
  EXPECT_EQ(Run("a110"), kActionDone);
  EXPECT_EQ(S().ExitCode, 0u);
  EXPECT_EQ(Traces("0007A006").size(), 1u);
  EXPECT_EQ(Traces("0007A04E").size(), 1u);
}

TEST_F(OptionsTest, AFolderThatCannotBeWrittenRefusesTheRun) {
  // A file where the folder would have to be.
  std::wstring file = Scratch().Write(L"blocker", "x");
  // A path below a plain file can never be created, whatever rights the test runs with.
  std::wstring target = file + L"\\Program";
  SetSymbolValue(Db(), L"INSTALLDIR", TextView(target));
  Need(1, 1000);
  EXPECT_EQ(Run("a110"), kActionCancelled);
  EXPECT_EQ(S().ExitCode, 17u);
  std::vector<std::string> refused = Traces("0007A007");
  ASSERT_EQ(refused.size(), 1u);
  // The trace is the path, a bar and an error code. The code may vary, so only the prefix is
  // compared and the next line rules out a code of 0.
  EXPECT_EQ(refused[0].rfind(Utf8(target) + "|", 0), 0u) << refused[0];
  EXPECT_NE(refused[0], Utf8(target) + "|0");
}

TEST_F(OptionsTest, TheProductCacheIsCheckedToo) {
  std::wstring file = Scratch().Write(L"cacheblocker", "x");
  SetSymbolValue(Db(), 409, TextView(file + L"\\Cache"));
  Need(1, 1000);
  EXPECT_EQ(Run("a110"), kActionCancelled);
  EXPECT_EQ(S().ExitCode, 17u);
  S().ForceInstall = 1;
  EXPECT_EQ(Run("a110"), kActionDone);
  EXPECT_EQ(Traces("0007A04E").size(), 1u);
}

}  // namespace
}  // namespace vel
