/*
 * Runs small action sequences through the runner and checks which actions ran, in what order, and
 * which result came back. Most tests build a sequence record from scripted actions, which hand out
 * queued results, and control actions, which nest, transfer or jump; they then compare the call
 * log and the numbered traces. Nested runs share one depth count and one stack of frames, and both
 * must be back where they started when the outermost call returns. The last tests cover that stack
 * directly: a dialog belongs to the innermost frame at its registration and is asked to close if
 * that frame's sequence ends with a non-zero result.
 */
#include "engine/sequence_runner.h"

#include "engine/dispatch_action.h"
#include "tests/engine/action_fixture.h"

namespace vel::testing {
namespace {

using RunnerTest = ActionTest;

// One action of a table case: a scripted action with its results in turn, a
// scripted dialog action, or a control action.
struct Step {
  const wchar_t* name;
  // One result is used up per run of the action. With none left it returns 0, so {4, 0} goes back
  // once and then lets the sequence continue.
  std::vector<int32_t> results;
  // Decides how the action is built: the scripted and dialog tags give a scripted action, and
  // other tags give a control action that does not appear in the call log.
  uint32_t tag = kScriptedTag;
  bool enabled = true;
};

struct RunCase {
  const char* title;
  std::vector<Step> steps;
  const char* calls;  // scripted actions in the order they ran
  int32_t result;
};

// Results 0, 1 and 2 continue, 4 goes to the previous enabled action, 5 to the previous enabled
// dialog and 6 ends the sequence. Only -4 and -5 reach the caller; the other results that end a
// sequence here become 0. In the nearest-dialog case B first returns 5, which passes over A and
// lands on D2, so D2, A and B run again; B then returns 0 and the list is done.
const RunCase kRunCases[] = {
    {"done, skipped and next continue", {{L"A", {0}}, {L"B", {1}}, {L"C", {2}}}, "A,B,C", 0},
    {"terminate ends with 0", {{L"A", {6}}, {L"B"}}, "A", 0},
    {"cancelled passes -4 up", {{L"A", {-4}}, {L"B"}}, "A", -4},
    {"aborted passes -5 up", {{L"A", {-5}}, {L"B"}}, "A", -5},
    {"failure -1 ends with 0", {{L"A", {-1}}, {L"B"}}, "A", 0},
    {"error -2 ends with 0", {{L"A", {-2}}, {L"B"}}, "A", 0},
    {"failed action -3 ends only its sequence, with 0", {{L"A", {-3}}, {L"B"}}, "A", 0},
    {"an unknown result ends with 0", {{L"A", {42}}, {L"B"}}, "A", 0},
    {"a negative unknown result ends with 0", {{L"A", {-6}}, {L"B"}}, "A", 0},
    {"previous runs the earlier action again", {{L"A"}, {L"B", {4, 0}}, {L"C"}}, "A,B,A,B,C", 0},
    {"previous passes over disabled actions",
     {{L"A"}, {L"off", {}, kScriptedTag, false}, {L"B", {4, 0}}},
     "A,B,A,B",
     0},
    {"previous from the first action restarts it", {{L"A", {4, 0}}, {L"B"}}, "A,A,B", 0},
    {"previous with only disabled earlier actions restarts at the first index",
     {{L"off", {}, kScriptedTag, false}, {L"A", {4, 0}}},
     "A,A",
     0},
    {"previous dialog goes back to the nearest dialog",
     {{L"D1", {}, kDialogTag}, {L"D2", {}, kDialogTag}, {L"A"}, {L"B", {5, 0}}},
     "D1,D2,A,B,D2,A,B",
     0},
    {"previous dialog passes over disabled dialogs",
     {{L"D1", {}, kDialogTag}, {L"D2", {}, kDialogTag, false}, {L"B", {5, 0}}},
     "D1,B,D1,B",
     0},
    {"previous dialog from the first dialog restarts the sequence",
     {{L"A"}, {L"D", {5, 0}, kDialogTag}, {L"B"}},
     "A,D,A,D,B",
     0},
    {"a dialog answering previous itself goes to the dialog before it",
     {{L"D1", {}, kDialogTag}, {L"D2", {5, 0}, kDialogTag}},
     "D1,D2,D1,D2",
     0},
    {"control: no action continues", {{L"A"}, {L"none", {}, rec::a000::kTag}, {L"B"}}, "A,B", 0},
    {"control: a005 continues", {{L"A"}, {L"base", {}, rec::a005::kTag}, {L"B"}}, "A,B", 0},
    {"control: terminate", {{L"A"}, {L"end", {}, rec::a004::kTag}, {L"B"}}, "A", 0},
    {"control: previous", {{L"A", {0, 6}}, {L"back", {}, rec::a003::kTag}}, "A,A", 0},
    {"a disabled control action is skipped", {{L"end", {}, rec::a004::kTag, false}, {L"A"}}, "A", 0},
};

TEST_F(RunnerTest, ResultsTable) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.title);
    // The cases share one fixture, so the log of the case before has to go first.
    calls_.clear();
    Record* sequence = Sequence(L"S");
    for (const Step& step : c.steps) {
      Record* action = step.tag == kScriptedTag || step.tag == kDialogTag ? Scripted(step.name, step.results, step.tag)
                                                                          : Control(step.tag, step.name);
      // A CPU mask of 0 matches no CPU, which is how an action is disabled. The field is set
      // through a000 for scripted and control actions alike.
      if (!step.enabled) Set(*action, rec::a000::CpuMask, 0u);
      Append(*sequence, *action);
    }
    EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), c.result);
    EXPECT_EQ(Calls(), c.calls);
    // Checked for each case, since a sequence that ends early must give back its depth and its
    // frame just as a completed one does.
    EXPECT_EQ(*EngineHost().sequenceDepth, 0);
    EXPECT_EQ(InnermostSequenceFrame(), nullptr);
  }
}

TEST_F(RunnerTest, MissingDatabaseOrSequenceGivesMinusTwo) {
  Record* sequence = Sequence(L"S");
  Record* action = Scripted(L"A");
  EXPECT_EQ(RunActionSequence(nullptr, sequence, nullptr), -2);
  EXPECT_EQ(RunActionSequence(&db(), nullptr, nullptr), -2);
  EXPECT_EQ(RunActionSequence(&db(), action, nullptr), -2);  // not a sequence
  EXPECT_EQ(RunActionSequenceById(db(), 0x12345, nullptr), -2);
  EXPECT_EQ(RunActionSequenceById(db(), sequence->id, nullptr), 0);
  // The refused calls return before the begin trace, so the one valid run by id leaves the only
  // line.
  EXPECT_TRUE(Trace(0x7002B).size() == 1);
}

TEST_F(RunnerTest, EmptySequenceWritesItsBeginAndEndTraces) {
  Record* sequence = Sequence(L"Empty");
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_EQ(Trace(0x7002B), std::vector<std::string>{"Empty|1"});
  EXPECT_EQ(Trace(0x70030), std::vector<std::string>{"Empty|1|0"});
  EXPECT_EQ(Trace(0x7002C), std::vector<std::string>{"Empty|1|0"});
  // This trace belongs to sequences that end with a non-zero result, so a completed one must not
  // write it.
  EXPECT_TRUE(Trace(0x70031).empty());
}

TEST_F(RunnerTest, ResultTracesNameActionAndSequence) {
  Record* sequence = Sequence(L"S", {Scripted(L"A", {-4})});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), -4);
  // A cancelled action is traced under 0x7002E and a failed one, as below, under 0x7002F, both as
  // action, result and sequence. 0x72020 records the handler's result without the sequence name.
  EXPECT_EQ(Trace(0x7002E), std::vector<std::string>{"A|-4|S"});
  EXPECT_EQ(Trace(0x72020), std::vector<std::string>{"A|-4"});
  EXPECT_EQ(Trace(0x7002C), std::vector<std::string>{"S|1|-4"});

  Record* other = Sequence(L"T", {Scripted(L"B", {-3})});
  EXPECT_EQ(RunActionSequence(&db(), other, nullptr), 0);
  EXPECT_EQ(Trace(0x7002F), std::vector<std::string>{"B|-3|T"});
}

TEST_F(RunnerTest, DanglingActionReferenceIsSkippedWithAWarning) {
  Record* sequence = Sequence(L"S", {Scripted(L"A")});
  // The id is pushed directly because Append needs an existing record, and this id has none.
  Mutable(*sequence, rec::aseq::Actions).push_back(0xABCDEF0123ull);
  Append(*sequence, *Scripted(L"B"));
  // A record that is not an action does not resolve as one either.
  Append(*sequence, *Add(rec::symb::kTag, 0x77));
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_EQ(Calls(), "A,B");
  // Ids are written as 16 hexadecimal digits with leading zeros. A missing record and one of the
  // wrong type give the same warning, and neither stops the sequence.
  EXPECT_EQ(Trace(0x7A040), (std::vector<std::string>{"S|000000ABCDEF0123", "S|0000000000000077"}));
}

TEST_F(RunnerTest, TransferReplacesTheSequenceAndPreviousNeverReturnsToTheFirst) {
  Record* second = Sequence(L"Second", {Scripted(L"C"), Scripted(L"D", {4, 0})});
  Record* first = Sequence(L"First", {Scripted(L"A"), Control(rec::a002::kTag, L"go", second->id), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), first, nullptr), 0);
  // D returns 4 the first time, which leads back to C, the first action of Second, and not into
  // First. D then returns 0 and the call ends; B never runs, because a transfer does not come
  // back.
  EXPECT_EQ(Calls(), "A,C,D,C,D");
  EXPECT_EQ(Trace(0x7002D), std::vector<std::string>{"First|1|Second"});
  // The end of the call names the sequence current at the end.
  EXPECT_EQ(Trace(0x7002C), std::vector<std::string>{"Second|1|0"});
}

TEST_F(RunnerTest, TransferToAPrerequisiteSequence) {
  Record* prerequisite = Add(rec::preh::kTag);
  // The prerequisite record is filled through the fields of aseq: the runner reads both record
  // types the same way and accepts either as a transfer target.
  Set(*prerequisite, rec::aseq::Name, std::wstring(L"Prereq"));
  Append(*prerequisite, *Scripted(L"P"));
  Record* first = Sequence(L"First", {Control(rec::a002::kTag, L"go", prerequisite->id)});
  EXPECT_EQ(RunActionSequence(&db(), first, nullptr), 0);
  EXPECT_EQ(Calls(), "P");
}

TEST_F(RunnerTest, DanglingTransferEndsWithMinusTwo) {
  Record* first = Sequence(L"First", {Control(rec::a002::kTag, L"go", 0x4242), Scripted(L"B")});
  // Unlike a dangling action reference, which is skipped, a dangling transfer ends the whole call,
  // so B does not run.
  EXPECT_EQ(RunActionSequence(&db(), first, nullptr), -2);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(Trace(0x7A041), std::vector<std::string>{"go|First|0000000000004242"});
}

TEST_F(RunnerTest, JumpsForwardAndBackward) {
  // The second result ends the run. The backward jump would otherwise repeat T and C forever,
  // since a scripted action without results left returns 0.
  Record* target = Scripted(L"T", {0, 6});
  Record* sequence =
      Sequence(L"S", {Scripted(L"A"), Control(rec::a006::kTag, L"skip", target->id), Scripted(L"B"), target,
                      Scripted(L"C"), Control(rec::a006::kTag, L"back", target->id)});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_EQ(Calls(), "A,T,C,T");
}

TEST_F(RunnerTest, JumpToAnActionOutsideTheSequenceContinuesWithTheNext) {
  // The action exists in the database but is not in the sequence's list. A jump searches only that
  // list, so it warns and goes on instead of failing as a dangling transfer does.
  Record* elsewhere = Scripted(L"X");
  Record* sequence = Sequence(L"S", {Scripted(L"A"), Control(rec::a006::kTag, L"jump", elsewhere->id), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_EQ(Calls(), "A,B");
  EXPECT_EQ(Trace(0x7A042), std::vector<std::string>{"jump|1"});
}

TEST_F(RunnerTest, HandlerResultsThreeAndSevenCarryNoTarget) {
  // A handler cannot name a target: its transfer is dangling, its jump goes on.
  Record* jumping = Sequence(L"J", {Scripted(L"A", {7}), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), jumping, nullptr), 0);
  EXPECT_EQ(Calls(), "A,B");
  Record* transferring = Sequence(L"T", {Scripted(L"C", {3}), Scripted(L"D")});
  EXPECT_EQ(RunActionSequence(&db(), transferring, nullptr), -2);
  // The log was not cleared between the two runs, so A and B are still those of the first
  // sequence.
  EXPECT_EQ(Calls(), "A,B,C");
}

TEST_F(RunnerTest, NestedSequenceResults) {
  // The caller sees the result of the inner sequence, not of the inner action. An action's -3 ends
  // Inner with 0, so Outer goes on to B, while -4 and -5 come through unchanged and stop it.
  struct Nested {
    int32_t inner;       // what the inner action returns
    int32_t outer;       // the outer sequence's result
    const char* calls;
  } cases[] = {
      {0, 0, "A,C,B"},      // completed: the outer one goes on
      {6, 0, "A,C,B"},      // terminated inner sequence ends with 0 as well
      {-3, 0, "A,C,B"},     // the failure ended only the inner sequence, with 0
      {-4, -4, "A,C"},      // cancellation travels up unchanged
      {-5, -5, "A,C"},      // so does an abort
  };
  for (const Nested& n : cases) {
    SCOPED_TRACE(n.inner);
    calls_.clear();
    Record* inner = Sequence(L"Inner", {Scripted(L"C", {n.inner})});
    Record* outer = Sequence(L"Outer", {Scripted(L"A"), Control(rec::a001::kTag, L"run", inner->id), Scripted(L"B")});
    EXPECT_EQ(RunActionSequence(&db(), outer, nullptr), n.outer);
    EXPECT_EQ(Calls(), n.calls);
    EXPECT_EQ(depths_[1], 2);  // C ran at depth 2
  }
}

TEST_F(RunnerTest, MissingNestedTargetGivesMinusTwoAndEndsTheCaller) {
  Record* run = Control(rec::a001::kTag, L"run", 0x999);
  // Starts at 1 so that the check below proves the output is reset to 0 even when the action
  // fails.
  uint64_t target = 1;
  EXPECT_EQ(ExecuteAction(&db(), run, nullptr, &target), -2);
  EXPECT_EQ(target, 0u);
  Record* outer = Sequence(L"Outer", {run, Scripted(L"B")});
  // The -2 of the nested run counts as an error of the action, which ends the caller with 0 before
  // B.
  EXPECT_EQ(RunActionSequence(&db(), outer, nullptr), 0);
  EXPECT_EQ(Calls(), "");
}

TEST_F(RunnerTest, NestedSequenceGetsTheSameContext) {
  EventBlock block{5 | (12324u << 16), nullptr, nullptr, 1, 2};
  Record* inner = Sequence(L"Inner", {Scripted(L"C")});
  Record* outer = Sequence(L"Outer", {Scripted(L"A"), Control(rec::a001::kTag, L"run", inner->id)});
  EXPECT_EQ(RunActionSequence(&db(), outer, &block), 0);
  // Pointers are compared, so the nested run must pass on the very same block and not a copy.
  EXPECT_EQ(contexts_, (std::vector<const EventBlock*>{&block, &block}));
}

TEST_F(RunnerTest, SeventeenthNestedRunIsRefusedWithMinusFive) {
  // A sequence that runs itself: every level runs A, then nests once more.
  Record* sequence = Sequence(L"Deep");
  Append(*sequence, *Scripted(L"A"));
  // The sequence has to exist before this action can name its id, which is why it is created empty
  // and filled afterwards.
  Append(*sequence, *Control(rec::a001::kTag, L"again", sequence->id));
  Append(*sequence, *Scripted(L"after"));
  // Levels 1 to 16 each run A, and the 17th call is refused with -5. That result travels up as an
  // abort through all the levels, so none of them reaches the last action.
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), -5);
  ASSERT_EQ(depths_.size(), 16u);
  EXPECT_EQ(depths_.front(), 1);
  EXPECT_EQ(depths_.back(), 16);
  EXPECT_EQ(Trace(0x7C02D), std::vector<std::string>{"Deep"});
  EXPECT_EQ(failures, std::vector<uint32_t>{0x80000000u});
  // The refused run writes neither a begin nor an end trace, which leaves 16 of each for 17
  // attempts.
  EXPECT_EQ(Trace(0x7002B).size(), 16u);
  EXPECT_EQ(Trace(0x7002C).size(), 16u);
  EXPECT_EQ(*EngineHost().sequenceDepth, 0);
  EXPECT_EQ(InnermostSequenceFrame(), nullptr);
}

TEST_F(RunnerTest, DepthLimitCountsTheSetupCoresDepth) {
  // The count lives with the host, and the runner adds to whatever it finds there. With 15 levels
  // in use Outer becomes the 16th and still runs, but Inner would be the 17th and is refused.
  // Afterwards the count must be back at 15, not at 0.
  int32_t depth = 15;
  EngineHost().sequenceDepth = &depth;
  Record* inner = Sequence(L"Inner", {Scripted(L"C")});
  Record* outer = Sequence(L"Outer", {Scripted(L"A"), Control(rec::a001::kTag, L"run", inner->id)});
  EXPECT_EQ(RunActionSequence(&db(), outer, nullptr), -5);
  EXPECT_EQ(Calls(), "A");
  EXPECT_EQ(depth, 15);
}

TEST_F(RunnerTest, PreparationActionSharesFiftyUnitsAndResetsProgress) {
  Record* prepare = Scripted(L"prepare", {}, rec::a100::kTag);
  Record* sequence = Sequence(L"Main", {Scripted(L"A"), prepare, Scripted(L"B"), Scripted(L"C")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_EQ(resets, 1);
  // The 50 units are divided among the preparation action and the two after it. Integer division
  // gives 16 each, so 48 units are handed out and 2 remain unused.
  EXPECT_EQ(*EngineHost().progressStep, 50u / 3u);
  // A ran before the step was set; the others advanced by it.
  EXPECT_EQ(steps, (std::vector<int32_t>{0, 16, 16, 16}));
}

TEST_F(RunnerTest, PreparationAsTheLastActionChangesNothing) {
  *EngineHost().progressStep = 7;
  // Nothing follows the preparation action, so the progress is not reset and the step keeps the
  // value set above.
  Record* sequence = Sequence(L"Main", {Scripted(L"A"), Scripted(L"prepare", {}, rec::a100::kTag)});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(*EngineHost().progressStep, 7u);
}

TEST_F(RunnerTest, FindSequenceByEvent) {
  Record* a = Sequence(L"A");
  Set(*a, rec::aseq::EventId, 4u);
  Record* b = Sequence(L"B");
  Set(*b, rec::aseq::EventId, 7u);
  Record* c = Sequence(L"C");
  Set(*c, rec::aseq::EventId, 7u);
  Record* action = Scripted(L"not a sequence");
  // The first two ids are passed over: one has no record and the other is not a sequence. B and C
  // share event 7, and the one listed first is found.
  std::vector<uint64_t> list{0x5555, action->id, a->id, b->id, c->id};
  EXPECT_EQ(FindSequenceByEvent(db(), list, 7), b);
  EXPECT_EQ(FindSequenceByEvent(db(), list, 4), a);
  EXPECT_EQ(FindSequenceByEvent(db(), list, 9), nullptr);
  EXPECT_EQ(FindSequenceByEvent(db(), {}, 4), nullptr);
}

// ---- Frames and the dialogs registered with them ------------------------

struct DialogWindow {
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 0x8082) {
      // wParam is kept with the window so that a test can check which value came with the request.
      closeRequests.push_back({window, wParam});
      // This can take the window out of a frame's list while its sequence is still closing
      // dialogs, so the closing must cope with a list that shrinks under it.
      UnregisterFrameDialog(window);  // as a closing page does
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  DialogWindow() {
    // A static initializer runs once, so the window class is registered for the first object and
    // shared by the later ones.
    static ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VelTestFrameDialog";
      return RegisterClassW(&wc);
    }();
    window = CreateWindowExW(0, MAKEINTATOM(atom), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~DialogWindow() { DestroyWindow(window); }
  HWND window = nullptr;
  // Static because the window procedure has no object to write to. Requests to all the windows
  // land here in order of arrival, and the list outlives a test, so SetUp has to clear it.
  static inline std::vector<std::pair<HWND, WPARAM>> closeRequests;
};

class FrameTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    DialogWindow::closeRequests.clear();
    g_dialog = &dialog_;
  }
  // Used as an effect, which stands in for the scripted result, so it takes the next queued result
  // itself. Being a plain function, it finds its window through g_dialog. Registration succeeds
  // only while a sequence is running, since it needs a frame to attach to.
  static int32_t OpenDialog(Record& action, SetupDatabase&, const EventBlock*) {
    EXPECT_TRUE(RegisterFrameDialog(g_dialog->window));
    std::deque<int32_t>& results = current_->scripts_[Get(action, rec::a000::Name)];
    int32_t result = results.empty() ? 0 : results.front();
    if (!results.empty()) results.pop_front();
    return result;
  }
  DialogWindow dialog_;
  static inline DialogWindow* g_dialog = nullptr;
  static inline DialogWindow* g_second = nullptr;
};

TEST_F(FrameTest, DialogsOfASequenceEndingWithNonZeroAreClosed) {
  ASSERT_NE(dialog_.window, nullptr);
  Record* open = Scripted(L"open", {-4});
  effects_[L"open"] = OpenDialog;
  Record* sequence = Sequence(L"S", {open, Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), -4);
  ASSERT_EQ(DialogWindow::closeRequests.size(), 1u);
  EXPECT_EQ(DialogWindow::closeRequests[0].first, dialog_.window);
  EXPECT_EQ(DialogWindow::closeRequests[0].second, 2u);
  EXPECT_EQ(Trace(0x70031), std::vector<std::string>{"S|-4"});
  EXPECT_EQ(InnermostSequenceFrame(), nullptr);
}

TEST_F(FrameTest, DialogsOfACompletedSequenceStayOpen) {
  Record* open = Scripted(L"open", {0});
  effects_[L"open"] = OpenDialog;
  Record* sequence = Sequence(L"S", {open});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_TRUE(DialogWindow::closeRequests.empty());
  EXPECT_TRUE(Trace(0x70031).empty());
  // The frame is gone with its call: nothing holds the dialog any more.
  EXPECT_FALSE(UnregisterFrameDialog(dialog_.window));
}

TEST_F(FrameTest, EachFrameClosesItsOwnDialogs) {
  // A opens while Outer runs, B while Inner runs; Inner is cancelled, which
  // cancels Outer too: Inner closes B, then Outer closes A.
  DialogWindow second;
  g_second = &second;
  Record* openA = Scripted(L"openA", {0});
  effects_[L"openA"] = OpenDialog;
  Record* openB = Scripted(L"openB", {-4});
  effects_[L"openB"] = [](Record& action, SetupDatabase& db, const EventBlock* context) {
    // OpenDialog registers whatever g_dialog points to, so the pointers are swapped for this one
    // call to make it use the second window, then swapped back.
    std::swap(g_dialog, g_second);
    int32_t result = OpenDialog(action, db, context);
    std::swap(g_dialog, g_second);
    return result;
  };
  Record* inner = Sequence(L"Inner", {openB});
  Record* outer = Sequence(L"Outer", {openA, Control(rec::a001::kTag, L"run", inner->id), Scripted(L"after")});
  EXPECT_EQ(RunActionSequence(&db(), outer, nullptr), -4);
  ASSERT_EQ(DialogWindow::closeRequests.size(), 2u);
  // The inner call ends first and closes its dialog before its -4 reaches the outer one, so the
  // order of the requests follows the unwinding.
  EXPECT_EQ(DialogWindow::closeRequests[0].first, second.window);
  EXPECT_EQ(DialogWindow::closeRequests[1].first, dialog_.window);
  EXPECT_EQ(Trace(0x70031), (std::vector<std::string>{"Inner|-4", "Outer|-4"}));
  EXPECT_EQ(Calls(), "openA,openB");
}

TEST(SequenceFramesTest, RegistrationFollowsTheStack) {
  // These handles belong to no window. That is enough here, because the test only checks which
  // frame lists which handle.
  HWND a = reinterpret_cast<HWND>(0x1000);
  HWND b = reinterpret_cast<HWND>(0x2000);
  EXPECT_FALSE(RegisterFrameDialog(a));  // no sequence runs
  SequenceFrame outer, inner;
  PushSequenceFrame(outer);
  EXPECT_TRUE(RegisterFrameDialog(a));
  PushSequenceFrame(inner);
  EXPECT_TRUE(RegisterFrameDialog(b));
  EXPECT_TRUE(RegisterFrameDialog(a));  // moves to the innermost frame
  EXPECT_TRUE(outer.dialogs.empty());
  EXPECT_EQ(inner.dialogs, (std::vector<HWND>{b, a}));
  // The refused pop must leave the stack as it was; the same call succeeds further down, once
  // outer is the innermost frame.
  EXPECT_FALSE(PopSequenceFrame(outer));  // not the innermost
  EXPECT_TRUE(UnregisterFrameDialog(b));
  EXPECT_FALSE(UnregisterFrameDialog(b));
  // A frame abandoned above outer is dropped by the cut.
  CutSequenceFramesAbove(outer);
  // The inner frame still listed a when it was cut, so a frame does not have to be empty to be
  // dropped.
  EXPECT_EQ(InnermostSequenceFrame(), &outer);
  EXPECT_TRUE(PopSequenceFrame(outer));
  EXPECT_EQ(InnermostSequenceFrame(), nullptr);
}

}  // namespace
}  // namespace vel::testing
