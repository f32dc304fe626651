/*
 * Checks how a cancel request is decided, with the user, the package and the message pump replaced
 * by host hooks. Each test sets the install status, the answer and the engine's cancel flags,
 * calls QueryCancel or PollCancel, and then looks at the boxes shown, the trace and the resulting
 * status. The two functions meet in the suppression flag: PollCancel sets it around the pump, and
 * QueryCancel obeys it.
 */
#include "engine/cancel_query.h"

#include "tests/engine/action_fixture.h"

namespace vel::testing {
namespace {

class CancelTest : public ActionTest {
 protected:
  void SetUp() override {
    // Must come first: the base resets the host and installs its own hooks, which would undo the
    // ones set below.
    ActionTest::SetUp();
    // Static, because a hook without captures has to reach it; it outlives a test and so is set
    // again here.
    cancelAllowed = true;
    EngineHost().isFailureFatal = [](uint32_t classes) {
      EXPECT_EQ(classes, 0x400u);
      return cancelAllowed;
    };
    EngineHost().productName = [] { return L"Demo App"; };
  }
  // Refers to the engine's own flag through the host's pointer, so a write here changes what the
  // engine sees.
  uint32_t& Suppressed() { return *EngineHost().cancelSuppressed; }
  uint32_t& Marked() { return *EngineHost().cancelMarked; }

  static inline bool cancelAllowed = true;
};

TEST_F(CancelTest, QueryCancelTable) {
  // Two rows need care. In the quiet run the box hook is still called, but its IDYES does not
  // count and the status stays 1. In the already failed run the cancel is traced and marked, yet
  // the status stays -1, because the fixture's setInstallStatus keeps the first negative value.
  struct Case {
    const char* title;
    uint32_t suppressed, marked;
    bool allowed;
    int32_t status;
    uint32_t quiet;
    int answer;
    bool asked;
    bool cancelledNow;  // traced, status set, marked
    int32_t statusAfter;
    bool returns;
  } cases[] = {
      {"installing, Yes", 0, 0, true, 1, 0, IDYES, true, true, -2, true},
      {"not started, Yes", 0, 0, true, 0, 0, IDYES, true, true, -2, true},
      {"installing, No", 0, 0, true, 1, 0, IDNO, true, false, 1, false},
      {"quiet run answers No", 0, 0, true, 1, 1, IDYES, true, false, 1, false},
      {"completed: nothing is cancelled", 0, 0, true, 2, 0, IDYES, false, false, 2, false},
      {"already failed: cancelled without a question", 0, 0, true, -1, 0, IDNO, false, true, -1, true},
      {"suppressed", 1, 0, true, 1, 0, IDYES, false, false, 1, false},
      {"already marked", 0, 1, true, -2, 0, IDYES, false, false, -2, true},
      {"the package forbids cancelling", 0, 0, false, 1, 0, IDYES, false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Ends the old capture before the new one is constructed, so that the trace count below covers
    // this row alone.
    log_.reset();
    log_ = std::make_unique<LogCapture>(L"engine_cancel");
    boxes.clear();
    Suppressed() = c.suppressed;
    Marked() = c.marked;
    cancelAllowed = c.allowed;
    installStatus = c.status;
    quiet = c.quiet;
    answer = c.answer;
    HWND owner = reinterpret_cast<HWND>(0x5678);
    EXPECT_EQ(QueryCancel(owner), c.returns);
    ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes[0].owner, owner);
      // 264 is below 0x10000, so the fixture's hook takes it as a string id and records the first
      // argument as the text.
      EXPECT_EQ(boxes[0].idOrText, 264u);
      EXPECT_EQ(boxes[0].text, L"Demo App");  // the argument for %s
      EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
      EXPECT_EQ(boxes[0].defaultAnswer, IDNO);
    }
    EXPECT_EQ(Trace(0x7A005).size(), c.cancelledNow ? 1u : 0u);
    EXPECT_EQ(Marked(), c.cancelledNow ? 1u : c.marked);
    EXPECT_EQ(installStatus, c.statusAfter);
  }
}

TEST_F(CancelTest, QuestionIsNeverAskedTwice) {
  installStatus = 1;
  answer = IDYES;
  EXPECT_TRUE(QueryCancel(nullptr));
  // The first call left the mark set, so this one reports the cancel without a second box, trace
  // or status change.
  EXPECT_TRUE(QueryCancel(nullptr));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Trace(0x7A005).size(), 1u);
  EXPECT_EQ(installStatus, -2);
}

TEST_F(CancelTest, PollCancelLetsACancelClickAskOnlyWhenAllowed) {
  // The pump handles a Cancel click: the progress display calls QueryCancel.
  static std::vector<uint32_t> seen;
  seen.clear();
  EngineHost().pumpMessages = [] {
    seen.push_back(*EngineHost().cancelSuppressed);
    QueryCancel(nullptr);
  };
  installStatus = 1;
  answer = IDYES;

  // The pump runs here too, but with the flag at 1, so the QueryCancel inside it returns without
  // asking.
  EXPECT_FALSE(PollCancel(false));  // nothing asked, nothing cancelled
  EXPECT_TRUE(boxes.empty());
  cancelAllowed = false;
  EXPECT_FALSE(PollCancel(true));
  EXPECT_TRUE(boxes.empty());
  cancelAllowed = true;
  EXPECT_TRUE(PollCancel(true));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(installStatus, -2);
  // One value for each PollCancel call: 1 for the argument false, 1 because the package forbids
  // cancelling, 0 when both allow it.
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 1, 0}));
  EXPECT_EQ(Suppressed(), 0u);
}

TEST_F(CancelTest, PollCancelRestoresTheSuppressionItFound) {
  // 7 is a value the flag never takes here, so reading 0 later proves that the pump ran.
  static uint32_t during = 7;
  EngineHost().pumpMessages = [] { during = *EngineHost().cancelSuppressed; };
  Suppressed() = 1;
  EXPECT_FALSE(PollCancel(true));
  // Suppression is lifted while the pump runs and then put back to the 1 found before the call,
  // not simply cleared.
  EXPECT_EQ(during, 0u);
  EXPECT_EQ(Suppressed(), 1u);
  // Without a pump it only reports the status.
  EngineHost().pumpMessages = nullptr;
  // With no pump to ask anything, the negative status alone makes the result true.
  installStatus = -1;
  EXPECT_TRUE(PollCancel(true));
  EXPECT_EQ(Suppressed(), 1u);
}

TEST_F(CancelTest, NoMessageBoxHookMeansNo) {
  EngineHost().messageBox = nullptr;
  installStatus = 1;
  // The fixture's answer is still IDYES, but without the hook nobody can give it, so the run
  // continues with status 1.
  EXPECT_FALSE(QueryCancel(nullptr));
  EXPECT_EQ(installStatus, 1);
}

}  // namespace
}  // namespace vel::testing
