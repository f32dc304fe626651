// a111: a program of the product's ProcessList that runs. The running
// program is a copy of this test program under a name of its own, started
// to run only the sleeper below.
#include <gtest/gtest.h>

#include "engine/product_records.h"
#include "runtime/runtime_context.h"
#include "tests/setup/process_actions_fixture.h"
#include "tests/support/child_process.h"

namespace vel {
namespace {

using test::Utf8;

// Runs only inside the started copy: it keeps the program alive until the
// test ends it.
TEST(ProcessChild, DISABLED_Sleep) { Sleep(60000); }

class ProcessesTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    name_ = L"velrun" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    std::wstring copy = Scratch() / name_;
    ASSERT_TRUE(CopyFileW(Runtime()->executablePath.c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(child_.Start(copy, L"--gtest_filter=ProcessChild.DISABLED_Sleep --gtest_also_run_disabled_tests"));
    ASSERT_TRUE(child_.Running());
    Set(Product(), rec::inst::ProcessList, L"velnotrunning*.exe;;" + name_);
  }
  void TearDown() override {
    TerminateProcess(child_.handle(), 0);
    child_.Wait(10000, nullptr);
    ProcessActionTest::TearDown();
  }
  std::wstring name_;
  test::ChildProcess child_;
};

TEST_F(ProcessesTest, RetryAndCancelOnlyEndsAQuietRunWithExitCode13) {
  Set(Product(), rec::inst::ProductFlags, kProductRetryCancelOnly);
  Load();
  EXPECT_EQ(Run("a111"), kActionCancelled);
  EXPECT_EQ(S().ExitCode, 13u);
  std::vector<std::string> found = Traces("0007A001");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind(Utf8(name_) + "|", 0), 0u) << found[0];
  EXPECT_GT(found[0].size(), name_.size() + 1) << "no display name";
  EXPECT_TRUE(Traces("0007A010").empty());
}

TEST_F(ProcessesTest, AQuietRunIgnoresTheProgramOtherwise) {
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced);
    // /f takes Retry and Cancel away again.
    Set(Product(), rec::inst::ProductFlags, forced ? kProductRetryCancelOnly : 0u);
    S().ForceInstall = forced ? 1 : 0;
    Load();
    EXPECT_EQ(Run("a111"), kActionDone);
    EXPECT_EQ(S().ExitCode, 0u);
  }
  EXPECT_EQ(Traces("0007A010").size(), 2u);
  EXPECT_EQ(Traces("0007A001").size(), 2u);
}

TEST_F(ProcessesTest, NothingRunningPassesWithoutAQuestion) {
  Set(Product(), rec::inst::ProductFlags, kProductRetryCancelOnly);
  Set(Product(), rec::inst::ProcessList, std::wstring(L"velnotrunning*.exe;nosuchprogram.exe"));
  Load();
  EXPECT_EQ(Run("a111"), kActionDone);
  EXPECT_EQ(S().ExitCode, 0u);
  EXPECT_TRUE(Traces("0007A001").empty());
  EXPECT_TRUE(Traces("0007200C").empty());
}

}  // namespace
}  // namespace vel
