/*
 * Checks how an action record is judged and executed: platform mask matching, the enabled tests,
 * the question, the status text, the handler call with its journal entry and progress step, and
 * the results of control actions. A test builds records in the fixture's database, passes them to
 * IsActionEnabled or ExecuteAction, and compares the result with what was recorded in Calls(),
 * boxes, statusTexts, steps, journal and the trace lines. Those recordings grow during a test, so
 * a later expectation includes what earlier calls left unless the test clears it. A handler's own
 * value comes back as the result, 2 reports a skipped action and -2 one that cannot be executed.
 */
#include "engine/dispatch_action.h"

#include <regex>

#include "engine/sequence_runner.h"
#include "tests/engine/action_fixture.h"

namespace vel::testing {
namespace {

using DispatchTest = ActionTest;

// The test number picks how the mask is compared with the supported bits. Mask 0x301 and supported
// 0x101 share 0x101, which is enough for test 0, but test 1 refuses the pair because 0x200 is left
// over.
TEST(PlatformTest, MatchesByTestKind) {
  struct Case {
    uint32_t mask, supported;
    int32_t test;
    bool matches;
  } cases[] = {
      {0x100, 0x101, 0, true},  {0x200, 0x101, 0, false},   // any common bit
      {0x101, 0x101, 1, true},  {0x301, 0x101, 1, false},   // all bits of the mask present
      {0x000, 0x101, 1, true},                              // (an empty mask is always contained)
      {0x101, 0x101, 2, true},  {0x100, 0x101, 2, false},   // equal
      {0x200, 0x101, 3, true},  {0x100, 0x101, 3, false},   // no common bit
      {0x100, 0x101, 4, true},  {0x200, 0x101, -1, false},  // other values: any common bit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatformMatches(c.mask, c.supported, c.test), c.matches)
        << std::hex << c.mask << " " << c.supported << " " << std::dec << c.test;
  }
}

// Rows that are refused name the trace line of the test that refused them, so a row fails if the
// right answer is reached for the wrong reason. In the second row 0x201 & 0x100 is 0, so the CPU
// test refuses; in the third, 0x300 has the bit 0x200 that 0x101 lacks.
TEST_F(DispatchTest, EnabledTestsInOrderWithTheirTraces) {
  struct Case {
    const char* title;
    uint32_t cpuMask;
    uint32_t platformMask;
    int32_t platformTest;
    const wchar_t* condition;
    uint32_t flags;
    // Only matters together with flag 0x8: the two rows with that flag differ in this value alone.
    uint32_t quiet;
    bool enabled;
    uint32_t trace;  // the line that tells why (0: none expected)
    // Null together with a trace code means that the line must be absent, which shows that an
    // earlier test had already refused the action.
    const char* traced;
  } cases[] = {
      {"all pass", 0x100, 0x100, 0, L"", 0, 0, true, 0, ""},
      {"cpu mask misses the active cpu", 0x201, 0x100, 0, L"", 0, 0, false, 0x70018, "A|0x00000201|0x00000100"},
      {"platform test fails", 0x100, 0x300, 1, L"", 0, 0, false, 0x7003E, "A|0x00000300|0x00000101|1"},
      {"condition false", 0x100, 0x100, 0, L"Off", 0, 0, false, 0x70019, "A|Off|0"},
      {"condition true", 0x100, 0x100, 0, L"On", 0, 0, true, 0x70019, "A|On|1"},
      {"condition with a syntax error counts as false", 0x100, 0x100, 0, L"On = \"x", 0, 0, false, 0x70019,
       "A|On = \"x|0"},
      {"not in quiet runs, quiet", 0x100, 0x100, 0, L"", 0x8, 1, false, 0x7001A, "A"},
      {"not in quiet runs, interactive", 0x100, 0x100, 0, L"", 0x8, 0, true, 0, ""},
      {"cpu is tested before the condition", 0x200, 0x100, 0, L"On", 0, 0, false, 0x70019, nullptr},
  };
  CurrentProductHost().supportedCpus = 0x101;
  // The conditions On and Off read these symbols; the text 1 counts as true and 0 as false.
  CreateSymbol(db(), 0, L"On", L"1");
  CreateSymbol(db(), 0, L"Off", L"0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The old capture has to be gone before the next one is constructed. Assigning make_unique
    // alone would build the second while the first is still alive. A new capture for each row also
    // keeps earlier rows out of Trace.
    log_.reset();
    log_ = std::make_unique<LogCapture>(L"engine_enabled");
    Record* action = Action(kScriptedTag, L"A", c.flags);
    Set(*action, rec::a000::CpuMask, c.cpuMask);
    Set(*action, rec::a000::PlatformMask, c.platformMask);
    Set(*action, rec::a000::PlatformTest, c.platformTest);
    Set(*action, rec::a000::Condition, std::wstring(c.condition));
    quiet = c.quiet;
    EXPECT_EQ(IsActionEnabled(db(), action), c.enabled);
    if (c.trace && c.traced) {
      // Compares the whole list, so the same line traced twice fails the row as well.
      EXPECT_EQ(Trace(c.trace), std::vector<std::string>{c.traced});
    } else if (c.trace) {
      EXPECT_TRUE(Trace(c.trace).empty());  // never got that far
    }
  }
}

TEST_F(DispatchTest, NonActionsAreNeverEnabled) {
  EXPECT_FALSE(IsActionEnabled(db(), nullptr));
  EXPECT_FALSE(IsActionEnabled(db(), Add(rec::symb::kTag)));
  // Preset to a value that is not 0, so the check below proves that the target is cleared even
  // when the call is refused for its null database.
  uint64_t target = 5;
  EXPECT_EQ(ExecuteAction(nullptr, Scripted(L"A"), nullptr, &target), -2);
  EXPECT_EQ(target, 0u);
  EXPECT_EQ(ExecuteAction(&db(), nullptr, nullptr, nullptr), -2);
  EXPECT_EQ(ExecuteAction(&db(), Add(rec::symb::kTag), nullptr, nullptr), -2);
  EXPECT_EQ(Calls(), "");
}

TEST_F(DispatchTest, DisabledActionIsSkippedSilentlyAndItsQuestionNotAsked) {
  Record* action = Scripted(L"A");
  Set(*action, rec::a000::ActionFlags, 0x4u);
  // No symbol has this name, so the condition does not hold. The enabled test comes before the
  // question, the status text and the handler, and none of them may leave a sign here.
  Set(*action, rec::a000::Condition, std::wstring(L"Missing"));
  EXPECT_EQ(ExecuteAction(&db(), action, nullptr, nullptr), 2);
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(statusTexts.empty());
  // A disabled action leaves this line, while an action declined by the user leaves 0x7201E, so
  // the log tells the two apart although both return 2.
  EXPECT_EQ(Trace(0x7201F), std::vector<std::string>{"A"});
  EXPECT_TRUE(Trace(0x72008).empty());
}

TEST_F(DispatchTest, QuestionDecidesWhetherTheActionRuns) {
  CreateSymbol(db(), 0, L"Product", L"Demo");
  Record* action = Scripted(L"A");
  // Flag 0x4 turns the question on; the fixture's answer is what the box returns.
  Set(*action, rec::a000::ActionFlags, 0x4u);
  Set(*action, rec::a000::Question, LocalizedText{L"Install <Product> 100%?", {}});
  EventBlock block{};
  // An arbitrary handle value; the test only compares it with the owner recorded for the box.
  block.page = reinterpret_cast<HWND>(0x1234);

  answer = IDNO;
  EXPECT_EQ(ExecuteAction(&db(), action, &block, nullptr), 2);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(Trace(0x7201E), std::vector<std::string>{"A"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, block.page);
  // The low four bits of a message box style select the buttons; the mask leaves out icon and
  // other bits.
  EXPECT_EQ(boxes[0].style & 0xFu, static_cast<UINT>(MB_YESNO));
  EXPECT_TRUE(boxes[0].style & 0x20000000u);  // expanded here, not formatted again
  EXPECT_EQ(boxes[0].text, L"Install Demo 100%?");

  answer = IDYES;
  EXPECT_EQ(ExecuteAction(&db(), action, nullptr, nullptr), 0);
  EXPECT_EQ(Calls(), "A");
  EXPECT_EQ(boxes.back().owner, nullptr);  // no context: the default owner

  // A quiet run takes Yes whatever the box gives.
  quiet = 1;
  answer = IDNO;
  EXPECT_EQ(ExecuteAction(&db(), action, nullptr, nullptr), 0);
  // Calls() covers the whole test: one A from the Yes answer and one from the quiet run, none from
  // the No.
  EXPECT_EQ(Calls(), "A,A");
}

TEST_F(DispatchTest, StatusTextFromDescriptionOrBuiltInString) {
  UseBuiltinStrings(0);
  CreateSymbol(db(), 0, L"Item", L"files");
  Record* described = Scripted(L"A");
  Set(*described, rec::a000::Description, LocalizedText{L"Copying <Item>", {{0x407, L"Kopiere <Item>"}}});
  // This record has both a text of its own and a built-in string id; its own text wins, so the
  // built-in string shows up only for B.
  Set(*described, rec::a000::DescriptionId, 571u);
  Record* builtin = Scripted(L"B");
  Set(*builtin, rec::a000::DescriptionId, 571u);
  Record* silent = Scripted(L"C");
  // Flag 0x1 keeps the text out of the status display, but it is still traced, so C appears in the
  // trace list and not in statusTexts.
  Set(*silent, rec::a000::ActionFlags, 0x1u);
  Set(*silent, rec::a000::Description, LocalizedText{L"quiet work", {}});

  for (Record* action : {described, builtin, silent}) EXPECT_EQ(ExecuteAction(&db(), action, nullptr, nullptr), 0);
  EXPECT_EQ(statusTexts, (std::vector<std::wstring>{L"Copying files", L"Setting internal variable"}));
  EXPECT_EQ(Trace(0x72008),
            (std::vector<std::string>{"A|Copying files", "B|Setting internal variable", "C|quiet work"}));

  // The same records now give German text: the authored description through its 0x407 variant,
  // string 571 through the built-in table. The list is cleared first because it still holds the
  // English texts.
  UseBuiltinStrings(0x407);
  statusTexts.clear();
  for (Record* action : {described, builtin}) ExecuteAction(&db(), action, nullptr, nullptr);
  EXPECT_EQ(statusTexts, (std::vector<std::wstring>{L"Kopiere files", L"Interne Variable wird gesetzt"}));
}

TEST_F(DispatchTest, HandlerResultIsTracedJournaledAndAdvancesTheProgress) {
  *EngineHost().progressStep = 9;
  EventBlock block{};
  // The number in braces is what the scripted handler returns, and ExecuteAction passes it on
  // unchanged, negative or not.
  Record* action = Scripted(L"A", {-3});
  Record* silent = Scripted(L"S", {1});
  Set(*silent, rec::a000::ActionFlags, 0x1u);
  Record* control = Control(rec::a004::kTag, L"end");
  EXPECT_EQ(ExecuteAction(&db(), action, &block, nullptr), -3);
  EXPECT_EQ(ExecuteAction(&db(), silent, nullptr, nullptr), 1);
  EXPECT_EQ(ExecuteAction(&db(), control, nullptr, nullptr), 6);
  // The control action returned 6 but has no line here, since only handler results are traced
  // under this code.
  EXPECT_EQ(Trace(0x72020), (std::vector<std::string>{"A|-3", "S|1"}));
  // Whatever the result, every handler call is journaled (the journal skips
  // what it must itself); control actions are not.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].action, action);
  EXPECT_EQ(journal[0].context, &block);
  EXPECT_EQ(journal[0].result, -3);
  EXPECT_EQ(journal[1].action, silent);
  // Three actions were executed but a single step of 9 was made: the silent one and the control
  // action add nothing.
  EXPECT_EQ(steps, std::vector<int32_t>{9});  // the silent action does not advance it
}

// For a002 and a006 the target is handed back to the caller without a lookup. For a001 it is
// resolved during the call, so the existing sequence gives 0, the unknown id 0x999 gives -2, and
// the out value stays 0 in both cases.
TEST_F(DispatchTest, ControlActionsAndTheirTargets) {
  Record* sequence = Sequence(L"T");
  struct Case {
    uint32_t tag;
    uint64_t target;
    int32_t result;
    uint64_t outTarget;
  } cases[] = {
      {rec::a000::kTag, 0, 2, 0},
      {rec::a002::kTag, sequence->id, 3, sequence->id},
      {rec::a002::kTag, 0x31337, 3, 0x31337},  // the runner finds out that it is dangling
      {rec::a003::kTag, 0, 4, 0},
      {rec::a004::kTag, 0, 6, 0},
      {rec::a006::kTag, 0x4711, 7, 0x4711},
      {rec::a001::kTag, sequence->id, 0, 0},
      {rec::a001::kTag, 0x999, -2, 0},
      {rec::a005::kTag, 0, 2, 0},
      {rec::a145::kTag, 0, 2, 0},  // an action type without handlers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TagText(c.tag));
    // Preset to 77, so the rows that expect 0 prove that the target is written even when the
    // action has none to give.
    uint64_t target = 77;
    EXPECT_EQ(ExecuteAction(&db(), Control(c.tag, L"X", c.target), nullptr, &target), c.result);
    EXPECT_EQ(target, c.outTarget);
  }
}

TEST_F(DispatchTest, TraceNameFallsBackToDescriptionThenAddress) {
  Record* named = Action(kScriptedTag, L"Named");
  Set(*named, rec::a000::Description, LocalizedText{L"described", {}});
  Record* described = Action(kScriptedTag, L"");
  Set(*described, rec::a000::Description, LocalizedText{L"described", {}});
  Record* anonymous = Action(kScriptedTag, L"");
  EXPECT_EQ(ActionTraceName(named), L"Named");
  EXPECT_EQ(ActionTraceName(described), L"described");
  // Sixteen upper case hex digits, the full width of a 64-bit pointer with leading zeros.
  EXPECT_TRUE(std::regex_match(Utf8(ActionTraceName(anonymous)), std::regex("[0-9A-F]{16}")));
  // Both nameless records are alive at the same time, so their addresses, and with them their
  // trace names, differ.
  EXPECT_NE(ActionTraceName(anonymous), ActionTraceName(Action(kScriptedTag, L"")));
  EXPECT_EQ(ActionTraceName(nullptr), L"NULL");
}

TEST_F(DispatchTest, BindingListReportsTheFirstErrorAndBindsTheRest) {
  // Static, because the type keeps a pointer to the table rather than a copy, as the check on
  // actionHandlers shows, and the table must live as long as that pointer.
  static constexpr ActionHandlerTable table{ScriptedExecute, nullptr, nullptr, nullptr};
  const ActionBinding bindings[] = {
      {rec::symb::kTag, &table},       // not an action type: 87
      {MakeTag("a999"), &table},       // not registered: 1630
      {rec::a112::kTag, &table},
  };
  bound_.push_back(rec::a112::kTag);
  // The second entry fails too, with 1630, but the first error is the one returned. The list is
  // still worked through to its end, so the third type gets its handlers.
  EXPECT_EQ(BindActionHandlerList(bindings), 87u);
  EXPECT_EQ(FindType(rec::a112::kTag)->actionHandlers, &table);
  EXPECT_EQ(ExecuteAction(&db(), Action(rec::a112::kTag, L"bound"), nullptr, nullptr), 0);
  EXPECT_EQ(Calls(), "bound");
}

}  // namespace
}  // namespace vel::testing
