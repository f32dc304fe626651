/*
 * Checks how a set of failure class bits is turned into a message, a decision whether the run
 * fails, and a lasting status and exit code. The cases work on the state that CurrentSetup
 * returns, so several first set the mask, phase or mode they depend on. The values are linked: a
 * negative install status also sets the exit code, and both then resist later changes.
 */
#include "setup/failure.h"

#include <gtest/gtest.h>

#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

using test::TraceFields;

class FailureTest : public test::SetupStateTest {};

TEST_F(FailureTest, MessageFollowsTheFirstClassPresent) {
  // The order of precedence shows when several bits are set: 0x3 gives 279 like 0x1, and 0x9000
  // gives 283 because 0x1000 goes before 0x8000. Bits without a message of their own, such as
  // 0x40, and an empty set fall back to 284.
  const struct {
    uint32_t classes;
    uint32_t id;
  } cases[] = {
      {0x1, 279},        {0x3, 279},        {0x2, 280},   {0x6, 280},        {0x4, 281},   {0x8, 282},
      {0x10, 282},       {0x20, 282},       {0x100, 283}, {0x1000, 283},     {0x8000, 292}, {0x80008000, 292},
      {0x80000001, 279}, {0x80000000, 284}, {0x40, 284},  {0x400, 284},      {0, 284},     {0x9000, 283},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureMessageId(c.classes), c.id) << std::hex << c.classes;
}

TEST_F(FailureTest, FailureMaskDecidesWhatIsFatal) {
  // Without a database only bit 31 can make a failure fatal.
  const struct {
    // Bit 31 has to be set in both values: 0x80000001 with 0x80000002 is fatal through that bit
    // alone, while 0x00000001 with 0x80000001 shares bit 0 and is not.
    uint32_t mask;
    uint32_t classes;
    bool fatal;
  } cases[] = {
      {0xFFFFFFFF, 0x80000001, true}, {0xFFFFFFFF, 0x1, false},       {0xFFFFFFFF, 0x80000000, true},
      {0, 0x80000001, false},         {0x80000001, 0x80000002, true},  {0x80000001, 0x2, false},
      {0x80000001, 0x1, false},       {0x00000001, 0x80000001, false},
  };
  for (const auto& c : cases) {
    CurrentSetup()->FailureMask = c.mask;
    EXPECT_EQ(IsFailureFatal(c.classes), c.fatal) << std::hex << c.mask << " " << c.classes;
  }
}

TEST_F(FailureTest, FatalFailureFailsTheRunOnce) {
  CurrentSetup()->QuietLevel = 1;  // the message is traced, no box is shown
  SetRunPhase(kPhaseSequences);
  EXPECT_TRUE(ReportInstallFailure(0x80000001, true));
  EXPECT_EQ(CurrentSetup()->InstallStatus, -1);
  EXPECT_EQ(CurrentSetup()->ExitCode, 6u);
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "0007A019"), "0x80000001|0|1");
  EXPECT_EQ(TraceFields(log, "0007C02C"), "0x80000001|0|1");
  EXPECT_EQ(TraceFields(log, "0007A000"), "-1|6");
  EXPECT_EQ(TraceFields(log, "0007200C").substr(0, 24), "File installation failed") << log;

  // A second failure still reports, the status and exit code stay.
  EXPECT_TRUE(ReportInstallFailure(0x80000100, false));
  EXPECT_EQ(CurrentSetup()->InstallStatus, -1);
  EXPECT_EQ(CurrentSetup()->ExitCode, 6u);
}

TEST_F(FailureTest, NoFailureWhileFinishingRemovingOrWhenNotFatal) {
  for (uint32_t phase : {kPhaseFinalizing, kPhaseRollingBack, kPhaseDone}) {
    CurrentSetup()->RunPhase = phase;
    EXPECT_FALSE(ReportInstallFailure(0x80000001, false)) << phase;
  }
  // Back to a phase in which failures count, so that the next refusals come from the classes, the
  // mode and the mask.
  CurrentSetup()->RunPhase = kPhaseSequences;
  EXPECT_FALSE(ReportInstallFailure(0x1, false));  // not fatal without the package's mask
  CurrentSetup()->SetupMode = kModeRemove;
  EXPECT_FALSE(ReportInstallFailure(0x80000001, false));
  CurrentSetup()->SetupMode = kModeInstall;
  CurrentSetup()->FailureMask = 0;  // /f
  EXPECT_FALSE(ReportInstallFailure(0x80000001, false));
  EXPECT_EQ(CurrentSetup()->InstallStatus, 0);
  EXPECT_EQ(CurrentSetup()->ExitCode, 0u);
  EXPECT_EQ(TraceFields(Log(), "0007C02C"), "<none>");
}

TEST_F(FailureTest, FirstExitCodeWins) {
  EXPECT_EQ(SetExitCode(3), 3u);
  EXPECT_EQ(SetExitCode(6), 3u);
  EXPECT_EQ(CurrentExitCode(), 3u);
  EXPECT_EQ(TraceFields(Log(), "00072015"), "0|3");
  // A failure after that keeps the earlier code.
  SetRunPhase(kPhaseSequences);
  // Still reported as a failure, but the 6 that a failed run otherwise ends with is not stored
  // over the 3.
  EXPECT_TRUE(ReportInstallFailure(0x80000001, false));
  EXPECT_EQ(CurrentSetup()->ExitCode, 3u);
}

TEST_F(FailureTest, InstallStatusStaysOnceNegative) {
  EXPECT_EQ(SetInstallStatus(kStatusInstalling), 1);
  EXPECT_EQ(SetInstallStatus(kStatusCancelled), -2);
  EXPECT_EQ(CurrentSetup()->ExitCode, 5u);
  EXPECT_EQ(SetInstallStatus(kStatusCompleted), -2);
  // A failed status would bring exit code 6; being refused, it leaves the 5 of the cancellation.
  EXPECT_EQ(SetInstallStatus(kStatusFailed), -2);
  EXPECT_EQ(CurrentSetup()->ExitCode, 5u);
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "00072005"), "0|1");
  EXPECT_EQ(TraceFields(log, "0007A000"), "-2|5");
}

TEST_F(FailureTest, SettersStoreAndTrace) {
  SetRunPhase(kPhaseSequences);
  SetRunPhase(kPhaseDone);
  EXPECT_EQ(CurrentSetup()->RunPhase, 4u);
  // The fields belong to the first change, from 0 to 1, although the phase has since moved on to
  // 4.
  EXPECT_EQ(TraceFields(Log(), "00072034"), "0|1");
  SetRebootOption(2);
  SetRebootNeeded(1);
  SetDeferredReplace(1);
  EXPECT_EQ(CurrentRebootOption(), 2);
  EXPECT_EQ(CurrentRebootNeeded(), 1u);
  EXPECT_EQ(CurrentDeferredReplace(), 1u);
}

}  // namespace
}  // namespace vel
