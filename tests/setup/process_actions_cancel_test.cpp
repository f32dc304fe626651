// a107: the answers of the cancellation query as the Cancel button's
// sequence sees them.
#include <gtest/gtest.h>

#include "engine/action_host.h"
#include "setup/run_state.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

class CancelTest : public test::ProcessActionTest {
 protected:
  // The package allows cancelling (failure class 0x400 is fatal).
  void SetUp() override {
    ProcessActionTest::SetUp();
    Set(Product(), rec::inst::FatalFailures, 0x400u);
  }
  // The user's answer to the question (the run is not quiet then).
  void Answer(int answer) {
    S().QuietLevel = 0;
    Publish();
    static int given;
    given = answer;
    EngineHost().messageBox = [](HWND, UINT, int, uintptr_t, va_list) { return given; };
  }
};

TEST_F(CancelTest, NoKeepsThePageOpen) {
  Load();
  SetInstallStatus(kStatusInstalling);
  Answer(IDNO);
  EXPECT_EQ(Run("a107"), kActionCancelled);
  EXPECT_EQ(S().InstallStatus, kStatusInstalling);
  EXPECT_EQ(S().ExitCode, 0u);
}

TEST_F(CancelTest, YesCancelsTheRunAndLetsTheSequenceGoOn) {
  Load();
  Answer(IDYES);
  EXPECT_EQ(Run("a107"), kActionDone);
  EXPECT_EQ(S().InstallStatus, kStatusCancelled);
  EXPECT_EQ(S().ExitCode, 5u);
  // Asked again, the run stays cancelled without a question.
  Answer(IDNO);
  EXPECT_EQ(Run("a107"), kActionDone);
}

TEST_F(CancelTest, AQuietRunIsNotCancelled) {
  Load();
  EXPECT_EQ(Run("a107"), kActionCancelled);
  EXPECT_EQ(S().InstallStatus, kStatusNone);
}

TEST_F(CancelTest, APackageThatForbidsCancellingIsNeverCancelled) {
  // Failure class 0x400 not fatal: cancelling is not allowed.
  Set(Product(), rec::inst::FatalFailures, 0u);
  Load();
  Answer(IDYES);
  EXPECT_EQ(Run("a107"), kActionCancelled);
  EXPECT_EQ(S().InstallStatus, kStatusNone);
}

}  // namespace
}  // namespace vel
