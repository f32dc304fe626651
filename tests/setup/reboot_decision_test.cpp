// The restart decision at the end of a run and how it reaches the exit code,
// the reboot-at-exit flag and the trace.
#include "setup/reboot_decision.h"

#include <gtest/gtest.h>

#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

using test::TraceFields;

struct Case {
  int32_t option;
  uint32_t needed;
  uint32_t quiet;
  bool restart;
};

// Options 1 and 2 restart when needed (1 or 2), nothing else does; any quiet
// level suppresses the restart.
constexpr Case kCases[] = {
    {0, 1, 0, false}, {1, 1, 0, true},  {2, 1, 0, true},  {1, 2, 0, true},   {2, 2, 0, true},
    {1, 0, 0, false}, {3, 1, 0, false}, {-1, 1, 0, false}, {1, 1, 1, false}, {2, 2, 2, false},
    {0, 0, 0, false}, {1, 0, 2, false},
};

TEST(RebootDecisionTest, Table) {
  for (const Case& c : kCases) {
    RebootOutcome outcome = DecideReboot({c.option, c.needed, c.quiet});
    EXPECT_EQ(outcome.restartAtExit, c.restart) << c.option << " " << c.needed << " " << c.quiet;
    EXPECT_EQ(outcome.restartNeeded, c.needed != 0) << c.option << " " << c.needed << " " << c.quiet;
  }
}

class ApplyRebootDecisionTest : public test::SetupStateTest {};

TEST_F(ApplyRebootDecisionTest, NeededRestartGivesExitCode12AndTheFlagOnlyWhenNotQuiet) {
  for (const Case& c : kCases) {
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    SetRebootOption(c.option);
    SetRebootNeeded(c.needed);
    CurrentSetup()->QuietLevel = c.quiet;
    EXPECT_EQ(ApplyRebootDecision(), c.restart);
    EXPECT_EQ(SetupRecords().rebootAtExit, c.restart ? 1u : 0u);
    EXPECT_EQ(CurrentSetup()->ExitCode, c.needed ? 12u : 0u);
  }
  SetupRecords().rebootAtExit = 0;
  std::string log = Log();
  EXPECT_NE(TraceFields(log, "00074002"), "<none>");
}

TEST_F(ApplyRebootDecisionTest, EarlierExitCodeWinsButTheRestartStillHappens) {
  SetExitCode(6);
  SetRebootOption(1);
  SetRebootNeeded(1);
  EXPECT_TRUE(ApplyRebootDecision());
  EXPECT_EQ(CurrentSetup()->ExitCode, 6u);
  SetupRecords().rebootAtExit = 0;
}

}  // namespace
}  // namespace vel
