// The progress model: bands, values, the saved models, the busy indication and
// what each operation publishes.
#include "ui/progress.h"

#include <gtest/gtest.h>

#include "engine/action_host.h"
#include "tests/runtime/log_capture.h"
#include "tests/ui/ui_test_support.h"

namespace vel {
namespace {

using ProgressTest = test::UiRun;

// Runs the thread's messages (the busy timer) for about the given time.
void RunMessagesFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

TEST_F(ProgressTest, BandShareOfItsUnitsGivesTheValue) {
  SetProgressValue(100, false);
  BeginProgressBand(200, 2000);
  EXPECT_EQ(progress_.bandStart, 100);
  EXPECT_EQ(progress_.bandEnd, 300);
  EXPECT_EQ(Symbol(527), L"2000");
  AdvanceProgress(1000);
  EXPECT_EQ(progress_.value, 200);
  EXPECT_EQ(Symbol(504), L"200");
  EXPECT_EQ(Symbol(528), L"1000");
  AdvanceProgress(1000);
  EXPECT_EQ(progress_.value, 300);
  // The band end is where the next band starts; its position starts again at 0.
  BeginProgressBand(700, 10);
  EXPECT_EQ(progress_.bandStart, 300);
  EXPECT_EQ(progress_.position, 0u);
  EXPECT_EQ(Symbol(528), L"0");
  AdvanceProgress(5);
  EXPECT_EQ(progress_.value, 650);
  // Units beyond the range stop at the top of the scale.
  AdvanceProgress(1000);
  EXPECT_EQ(progress_.value, 1000);
}

TEST_F(ProgressTest, HugeUnitCountsDoNotOverflowTheShare) {
  BeginProgressBand(1000, UINT64_MAX);
  AdvanceProgress(UINT64_MAX / 2);
  EXPECT_EQ(progress_.value, 499);
  AdvanceProgress(UINT64_MAX / 2);
  EXPECT_EQ(progress_.value, 999);
}

TEST_F(ProgressTest, UnknownTotalWandersInsideTheBand) {
  SetProgressValue(100, false);
  BeginProgressBand(10, 0);
  struct Case {
    uint64_t units;
    int32_t value;
  };
  // position / 1024 modulo the band width, from the band start.
  for (Case c : {Case{1023, 100}, Case{1, 101}, Case{1024 * 8, 109}, Case{1024, 100}, Case{1024 * 3, 103}}) {
    AdvanceProgress(c.units);
    EXPECT_EQ(progress_.value, c.value) << "position " << progress_.position;
  }
  // An empty or inverted band stays at its start.
  BeginProgressBand(-50, 0);
  AdvanceProgress(1024 * 7);
  EXPECT_EQ(progress_.value, 103);
}

TEST_F(ProgressTest, SetValueWrapsOrClampsAndPublishesOnlyChanges) {
  struct Case {
    int32_t value;
    bool wrap;
    int32_t stored;
  } cases[] = {
      {-1002, true, -2}, {1500, true, 500}, {-1000, true, 0}, {999, true, 999}, {2000, true, 0},
      {1500, false, 1000}, {-1500, false, -1000}, {-7, false, -7}, {INT32_MIN, false, -1000}, {INT32_MAX, true, 647},
  };
  int32_t previous = progress_.value;
  for (const Case& c : cases) {
    EXPECT_EQ(SetProgressValue(c.value, c.wrap), previous);
    EXPECT_EQ(progress_.value, c.stored) << c.value << (c.wrap ? " wrapped" : " clamped");
    EXPECT_EQ(Symbol(504), std::to_wstring(c.stored));
    previous = c.stored;
  }
  // An unchanged value is not written again: the page's own text stays.
  SetSymbol(504, L"page");
  SetProgressValue(647, false);
  EXPECT_EQ(Symbol(504), L"page");
  // A step far beyond the scale saturates instead of overflowing.
  SetProgressValue(900, false);
  StepProgressValue(INT32_MAX, false);
  EXPECT_EQ(progress_.value, 1000);
  StepProgressValue(-3, true);
  EXPECT_EQ(progress_.value, 997);
}

TEST_F(ProgressTest, NinthPushIsRefusedAndPopsRestoreEachLevel) {
  for (int level = 0; level < 8; ++level) {
    SetProgressValue(level * 10, false);
    BeginProgressBand(5, 100 + level);
    AdvanceProgress(level);
    progress_.CancelSuppressed = level & 1;
    ASSERT_TRUE(PushProgress()) << level;
  }
  EXPECT_EQ(ProgressDepth(), 8u);
  const ProgressModel before = progress_;
  EXPECT_FALSE(PushProgress());
  EXPECT_EQ(ProgressDepth(), 8u);
  EXPECT_EQ(progress_.value, before.value);
  EXPECT_EQ(progress_.range, before.range);

  progress_.CancelMarked = 1;
  for (int level = 7; level >= 0; --level) {
    BeginProgressBand(300, 9);
    AdvanceProgress(3);
    progress_.CancelSuppressed = 7;
    ASSERT_TRUE(PopProgress()) << level;
    const int32_t value = level * 10 + (level * 5) / (100 + level);
    EXPECT_EQ(progress_.value, value);
    EXPECT_EQ(progress_.range, 100u + level);
    EXPECT_EQ(progress_.position, static_cast<uint64_t>(level));
    EXPECT_EQ(progress_.bandStart, level * 10);
    EXPECT_EQ(progress_.bandEnd, level * 10 + 5);
    EXPECT_EQ(progress_.CancelSuppressed, static_cast<uint32_t>(level & 1));
    EXPECT_EQ(Symbol(504), std::to_wstring(value));
    EXPECT_EQ(Symbol(527), std::to_wstring(100 + level));
    EXPECT_EQ(Symbol(528), std::to_wstring(level));
  }
  // The mark of a cancelled run is not part of what is borrowed.
  EXPECT_EQ(progress_.CancelMarked, 1u);
  EXPECT_FALSE(PopProgress());
}

TEST_F(ProgressTest, StatusTextClearsTheItemAndIsTraced) {
  testing::LogCapture log(L"ui_status");
  SetStatusItem(L"C:\\Program Files\\Demo\\demo.exe");
  EXPECT_EQ(Symbol(500), L"C:\\Program Files\\Demo\\demo.exe");
  SetStatusText(565);  // a built-in string: "Resolving installation paths"
  EXPECT_EQ(Symbol(501), L"Resolving installation paths");
  EXPECT_EQ(Symbol(500), L"");
  SetStatusText(L"Copying files");
  EXPECT_EQ(Symbol(501), L"Copying files");
  SetStatusItem(static_cast<uintptr_t>(0));
  EXPECT_EQ(Symbol(500), L"");
  auto lines = log.Lines(0x72009);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Resolving installation paths");
  EXPECT_EQ(lines[1], "Copying files");
  // The progress symbols change too often to be traced as symbol changes.
  EXPECT_TRUE(log.Lines(0x70005).empty());
}

TEST_F(ProgressTest, StatusChangesLetMessagesRun) {
  static int pumped = 0;
  pumped = 0;
  UiContext().pumpMessages = [] { ++pumped; };
  SetStatusText(L"a");
  SetStatusItem(L"b");
  ResetProgress();
  EXPECT_EQ(pumped, 3);
}

TEST_F(ProgressTest, ResetClearsTheWholeModelAndTheTexts) {
  SetStatusText(L"Installing");
  SetStatusItem(L"file.dll");
  SetProgressValue(400, false);
  BeginProgressBand(100, 50);
  AdvanceProgress(25);
  progress_.CancelSuppressed = 1;
  progress_.CancelMarked = 1;
  ResetProgress();
  EXPECT_EQ(progress_.range, 0u);
  EXPECT_EQ(progress_.position, 0u);
  EXPECT_EQ(progress_.value, 0);
  EXPECT_EQ(progress_.bandStart, 0);
  EXPECT_EQ(progress_.bandEnd, 0);
  EXPECT_EQ(progress_.CancelSuppressed, 0u);
  EXPECT_EQ(progress_.CancelMarked, 0u);
  EXPECT_EQ(Symbol(500), L"");
  EXPECT_EQ(Symbol(501), L"");
  EXPECT_EQ(Symbol(504), L"");
}

TEST_F(ProgressTest, WithoutDatabaseTheModelMovesAndNothingIsPublished) {
  database_ = nullptr;
  BeginProgressBand(500, 10);
  AdvanceProgress(4);
  SetStatusText(L"Installing");
  EXPECT_EQ(progress_.value, 200);
  database_ = db_.get();
  EXPECT_EQ(Symbol(504), L"");
  EXPECT_EQ(Symbol(501), L"");
}

TEST_F(ProgressTest, BusyIndicationRunsDownwardAndRestoresTheValue) {
  SetProgressValue(350, false);
  BusyBegin();
  BusyBegin();  // nested: one timer, one remembered value
  EXPECT_EQ(progress_.value, 0);
  RunMessagesFor(700);
  const int32_t running = progress_.value;
  EXPECT_LT(running, 0);
  EXPECT_EQ(running % 2, 0);
  BusyEnd();
  EXPECT_EQ(BusyCount(), 1u);
  RunMessagesFor(300);
  EXPECT_LT(progress_.value, running);  // still running after the inner end
  BusyEnd();
  EXPECT_EQ(BusyCount(), 0u);
  EXPECT_EQ(progress_.value, 350);
  EXPECT_EQ(Symbol(504), L"350");
  RunMessagesFor(300);
  EXPECT_EQ(progress_.value, 350);  // the timer is gone
  BusyEnd();                        // unbalanced: harmless
  EXPECT_EQ(BusyCount(), 0u);
  EXPECT_EQ(progress_.value, 350);
}

TEST_F(ProgressTest, BusyWrapsAfterMinus998AndRestoresNegativeAsZero) {
  SetProgressValue(-40, false);
  BusyBegin();
  SetProgressValue(-998, false);  // as after 499 ticks
  RunMessagesFor(250);
  EXPECT_GE(progress_.value, -4);  // -1000 wrapped to 0, then on downward
  EXPECT_LE(progress_.value, 0);
  BusyEnd();
  EXPECT_EQ(progress_.value, 0);
}

TEST_F(ProgressTest, ExtractionProgressAdvancesAndAnswersCancelled) {
  int32_t status = 1;
  EngineHost().installStatus = &status;
  BeginProgressBand(1000, 4096);
  EXPECT_EQ(ExtractionProgressCallback(2, 1024), 0u);
  EXPECT_EQ(progress_.value, 250);
  EXPECT_EQ(ExtractionProgressCallback(1, 1024), 0u);  // other operations do nothing
  EXPECT_EQ(progress_.position, 1024u);
  status = -2;
  EXPECT_EQ(ExtractionProgressCallback(2, 1024), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(progress_.value, 500);
  ResetActionHost();
}

}  // namespace
}  // namespace vel
