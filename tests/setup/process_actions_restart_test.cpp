// The Restart Manager support: its states, and what every operation does
// when the library is not available.
#include <gtest/gtest.h>

#include "setup/restart_manager.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

// Drives the Restart Manager wrapper as a state machine whose current state is RmState in the
// setup state: not loaded, loaded, session open, applications shut down. Each test puts it in a
// starting state, calls the operations, and compares the returned codes and the state they leave.
// TearDown calls RmRelease while the base fixture's setup state still stands, so a loaded library
// does not carry over into the next test.
class RestartManagerTest : public test::SetupStateTest {
 protected:
  void TearDown() override {
    RmRelease();
    SetupStateTest::TearDown();
  }
  SetupState& S() const { return *CurrentSetup(); }
};

TEST_F(RestartManagerTest, WithoutTheLibraryEveryOperationAnswers126) {
  S().RmState = kRmUnavailable;
  std::wstring files[] = {L"C:\\x.dll"};
  // Starts at 7 so that the later check for 0 shows RmAffected clearing its result even when it
  // fails.
  DWORD reasons = 7;
  EXPECT_EQ(RmInit(), 126u);
  EXPECT_EQ(RmBegin(), 126u);
  EXPECT_EQ(RmRegisterFiles(files), 126u);
  EXPECT_EQ(RmAffected(reasons), 126u);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(RmShutdownApps(), 126u);
  EXPECT_EQ(RmRestartApps(), 126u);
  EXPECT_EQ(RmEnd(), 126u);
  RmRelease();
  EXPECT_EQ(S().RmState, kRmUnavailable);
  EXPECT_TRUE(test::TraceFields(Log(), "00072047") == "<none>");
}

TEST_F(RestartManagerTest, OperationsInTheWrongStateAnswer5023) {
  // Not loaded yet: nothing but the loading works.
  std::wstring files[] = {L"C:\\x.dll"};
  DWORD reasons = 0;
  EXPECT_EQ(RmBegin(), 5023u);
  EXPECT_EQ(RmRegisterFiles(files), 5023u);
  EXPECT_EQ(RmAffected(reasons), 5023u);
  EXPECT_EQ(RmShutdownApps(), 5023u);
  EXPECT_EQ(RmRestartApps(), 5023u);
  EXPECT_EQ(RmEnd(), 5023u);
  EXPECT_EQ(S().RmState, kRmNotLoaded);
  if (RmInit() != 0) GTEST_SKIP() << "no Restart Manager here";
  EXPECT_EQ(S().RmState, kRmLoaded);
  // Loading twice is refused, as are shutting down and ending without a session; none of them
  // moves the state away from kRmLoaded.
  EXPECT_EQ(RmInit(), 5023u);
  EXPECT_EQ(RmShutdownApps(), 5023u);
  EXPECT_EQ(RmEnd(), 5023u);
  EXPECT_EQ(S().RmState, kRmLoaded);
}

TEST_F(RestartManagerTest, ASessionGoesThroughShutdownAndRestart) {
  if (RmInit() != 0) GTEST_SKIP() << "no Restart Manager here";
  ASSERT_EQ(RmBegin(), 0u);
  EXPECT_EQ(S().RmState, kRmSessionOpen);
  EXPECT_NE(test::TraceFields(Log(), "00072047"), "<none>");
  EXPECT_EQ(RmRestartApps(), 5023u);  // nothing was shut down
  std::wstring files[] = {test::TempFolder() + L"vel_rm_test.dll"};
  EXPECT_EQ(RmRegisterFiles(files), 0u);
  DWORD reasons = 99;
  EXPECT_EQ(RmAffected(reasons), 0u);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(RmShutdownApps(), 0u);
  // The shutdown is what makes a restart allowed; the restart leads back to the open session,
  // which RmEnd can then close.
  EXPECT_EQ(S().RmState, kRmAppsShutDown);
  EXPECT_EQ(RmRestartApps(), 0u);
  EXPECT_EQ(S().RmState, kRmSessionOpen);
  EXPECT_EQ(RmEnd(), 0u);
  EXPECT_EQ(S().RmState, kRmLoaded);
  EXPECT_NE(test::TraceFields(Log(), "00072048"), "<none>");
  EXPECT_NE(test::TraceFields(Log(), "00074038"), "<none>");
  EXPECT_NE(test::TraceFields(Log(), "00074039"), "<none>");
}

}  // namespace
}  // namespace vel
