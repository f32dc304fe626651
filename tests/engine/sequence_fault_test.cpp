// The exception frame of the sequence runner: a structured exception raised
// inside an action handler ends only that sequence, with -3, sets exit code -1
// and leaves the engine able to run further sequences.
#include <regex>

#include "engine/sequence_fault_frame.h"
#include "engine/sequence_runner.h"
#include "runtime/memory.h"
#include "tests/engine/action_fixture.h"

namespace vel::testing {
namespace {

// The volatile pointee makes the store through null a real memory access that the compiler may not
// drop.
volatile int* g_nowhere = nullptr;

__attribute__((noinline)) void WriteNowhere() { *g_nowhere = 1; }

// Frames of their own between the handler and the fault, with something to
// destroy, as real code has.
__attribute__((noinline)) void FaultDeeper(int depth) {
  // 100 characters are too many for the string's internal buffer, so each level owns heap memory
  // and needs its destructor.
  std::wstring local(100, L'x');
  if (depth == 0) WriteNowhere();
  else FaultDeeper(depth - 1);
  // Using the string after the call keeps it alive across the fault and keeps the recursion from
  // becoming a tail call.
  local.push_back(L'y');
}

int32_t FaultingHandler(Record&, SetupDatabase&, const EventBlock*) {
  FaultDeeper(3);
  return 0;
}
int32_t OutOfMemoryHandler(Record&, SetupDatabase&, const EventBlock*) {
  // No process can be given 2^62 bytes, so with kMemRaise the call raises. If it returned, the
  // handler would give 0 and the sequence would carry on.
  MemAlloc(static_cast<size_t>(1) << 62, kMemRaise);
  return 0;
}
constexpr ActionHandlerTable kFaulting{FaultingHandler, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kOutOfMemory{OutOfMemoryHandler, nullptr, nullptr, nullptr};

// Tags of types without fields that only these tests give handlers.
constexpr uint32_t kFaultTag = rec::a108::kTag;
constexpr uint32_t kMemoryTag = rec::a109::kTag;

class SequenceFaultTest : public ActionTest {
 protected:
  Record* Faulting(const std::wstring& name) {
    Bind(kFaultTag, &kFaulting);
    return Action(kFaultTag, name);
  }
};

TEST_F(SequenceFaultTest, AccessViolationEndsOnlyThatSequenceWithMinusThree) {
  Record* sequence = Sequence(L"S", {Scripted(L"A"), Faulting(L"crash"), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), -3);
  EXPECT_EQ(Calls(), "A");
  EXPECT_EQ(exitCode, 0xFFFFFFFFu);
  std::vector<std::string> caught = Trace(0x7C000);
  ASSERT_EQ(caught.size(), 1u);
  // The last field can differ from run to run, so only its form, 16 hexadecimal digits, is
  // checked.
  EXPECT_TRUE(std::regex_match(caught[0], std::regex("0xC0000005\\|0x00000000\\|[0-9A-F]{16}"))) << caught[0];
  EXPECT_EQ(Trace(0x70030), std::vector<std::string>{"S|1|-3"});
  EXPECT_EQ(Trace(0x70031), std::vector<std::string>{"S|-3"});
  EXPECT_EQ(Trace(0x7002C), std::vector<std::string>{"S|1|-3"});
  // No result of the handler was traced or journaled: it never returned.
  EXPECT_EQ(Trace(0x72020), std::vector<std::string>{"A|0"});
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(*EngineHost().sequenceDepth, 0);
  EXPECT_EQ(InnermostSequenceFrame(), nullptr);

  // The engine goes on: the next sequence runs as usual.
  calls_.clear();
  Record* next = Sequence(L"Next", {Scripted(L"C")});
  EXPECT_EQ(RunActionSequence(&db(), next, nullptr), 0);
  EXPECT_EQ(Calls(), "C");
  // The exit code left by the fault stays: a later successful run does not reset it.
  EXPECT_EQ(exitCode, 0xFFFFFFFFu);
}

TEST_F(SequenceFaultTest, CallerOfTheFaultingSequenceEndsWithZero) {
  Record* inner = Sequence(L"Inner", {Scripted(L"C"), Faulting(L"crash")});
  Record* outer = Sequence(L"Outer", {Scripted(L"A"), Control(rec::a001::kTag, L"run", inner->id), Scripted(L"B")});
  // The nested call itself returns -3, which the calling sequence treats as a failed action: it
  // stops before B and ends with 0. A handler that merely returned -3 inside Inner would end Inner
  // with 0, and Outer would go on.
  EXPECT_EQ(RunActionSequence(&db(), outer, nullptr), 0);
  EXPECT_EQ(Calls(), "A,C");
  EXPECT_EQ(exitCode, 0xFFFFFFFFu);
  EXPECT_EQ(Trace(0x7002C), (std::vector<std::string>{"Inner|2|-3", "Outer|1|0"}));
  EXPECT_EQ(Trace(0x7002F), std::vector<std::string>{"run|-3|Outer"});
  EXPECT_EQ(*EngineHost().sequenceDepth, 0);
  EXPECT_EQ(InnermostSequenceFrame(), nullptr);
}

TEST_F(SequenceFaultTest, TheSequenceCurrentAtTheFaultEndsTheCall) {
  Record* second = Sequence(L"Second", {Faulting(L"crash")});
  Record* first = Sequence(L"First", {Control(rec::a002::kTag, L"go", second->id)});
  // The transfer puts Second in place of First within the same call, so the -3 is what the call
  // returns. A caller that had nested Second would have ended with 0 instead.
  EXPECT_EQ(RunActionSequence(&db(), first, nullptr), -3);
  EXPECT_EQ(Trace(0x7002C), std::vector<std::string>{"Second|1|-3"});
}

TEST_F(SequenceFaultTest, EarlierExitCodeWins) {
  // A fault replaces an exit code of 0 but leaves one that is already set.
  exitCode = 3;
  Record* sequence = Sequence(L"S", {Faulting(L"crash")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), -3);
  EXPECT_EQ(exitCode, 3u);
  EXPECT_EQ(Trace(0x7C000).size(), 1u);
}

TEST_F(SequenceFaultTest, OutOfMemoryExceptionIsTaken) {
  Bind(kMemoryTag, &kOutOfMemory);
  Record* sequence = Sequence(L"S", {Action(kMemoryTag, L"greedy"), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), -3);
  EXPECT_EQ(Calls(), "");
  std::vector<std::string> caught = Trace(0x7C000);
  ASSERT_EQ(caught.size(), 1u);
  // The two leading fields take 11 characters each with their separators, which makes 22; the rest
  // can vary and is left out.
  EXPECT_EQ(caught[0].substr(0, 22), "0xEBAD0004|0x00000000|");
}

TEST_F(SequenceFaultTest, FaultInAHostHookIsCaughtToo) {
  // The hook runs after the handler of A has returned, so A is in the call log. The guard must
  // therefore cover the runner's own work between actions and not only the handler call.
  EngineHost().journalAppend = [](SetupDatabase&, Record&, const EventBlock*, int32_t) { WriteNowhere(); };
  Record* sequence = Sequence(L"S", {Scripted(L"A"), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), -3);
  EXPECT_EQ(Calls(), "A");
}

TEST_F(SequenceFaultTest, CppExceptionsInsideAHandlerKeepTheirWay) {
  // On Windows a C++ throw is a structured exception too, so the frame must leave it to the
  // handler's own catch. Result 2 lets the sequence continue; B in the call log proves that the
  // catch returned it, since -1 would have ended the sequence with the same 0.
  effects_[L"A"] = [](Record&, SetupDatabase&, const EventBlock*) -> int32_t {
    try {
      throw 7;
    } catch (int value) {
      return value == 7 ? 2 : -1;
    }
  };
  Record* sequence = Sequence(L"S", {Scripted(L"A"), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), sequence, nullptr), 0);
  EXPECT_EQ(Calls(), "A,B");
  EXPECT_TRUE(Trace(0x7C000).empty());
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(SequenceFaultTest, FaultAtTheEndOfANestedCallRepairsTheFrameStack) {
  // The nested sequence is cancelled and closes its dialog; the dialog faults
  // while closing, outside the nested loop's frame: the outer frame takes it,
  // and the nested call's frame and depth count, abandoned, are repaired.
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      // 0x8082 is the message that a sequence ending with a non-zero result sends to its
      // registered dialogs.
      if (message == 0x8082) WriteNowhere();
      return DefWindowProcW(window, message, wParam, lParam);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelTestFaultingDialog";
    return RegisterClassW(&wc);
  }();
  static HWND dialog = nullptr;
  dialog = CreateWindowExW(0, MAKEINTATOM(atom), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  effects_[L"open"] = [](Record&, SetupDatabase&, const EventBlock*) -> int32_t {
    EXPECT_TRUE(RegisterFrameDialog(dialog));
    return -4;
  };
  Record* inner = Sequence(L"Inner", {Scripted(L"open")});
  Record* outer = Sequence(L"Outer", {Control(rec::a001::kTag, L"run", inner->id), Scripted(L"B")});
  EXPECT_EQ(RunActionSequence(&db(), outer, nullptr), -3);
  EXPECT_EQ(Trace(0x7C000).size(), 1u);
  // The nested call was abandoned before it reached its end trace, so only the outer one is
  // written.
  EXPECT_EQ(Trace(0x7002C), std::vector<std::string>{"Outer|1|-3"});
  EXPECT_EQ(*EngineHost().sequenceDepth, 0);
  EXPECT_EQ(InnermostSequenceFrame(), nullptr);
  DestroyWindow(dialog);
}

// The filter decides per exception: true ends the guarded call, false lets the search go on to the
// next frame outward.
bool Take(const EXCEPTION_RECORD&) { return true; }
bool Decline(const EXCEPTION_RECORD&) { return false; }

TEST(FaultFrameTest, FramesNestAndAreReusable) {
  int outerSteps = 0;
  auto inner = [] { WriteNowhere(); };
  auto outer = [&] {
    CaughtFault caught;
    EXPECT_FALSE(RunFaultGuarded(inner, Take, &caught));
    EXPECT_EQ(caught.code, 0xC0000005u);
    ++outerSteps;
    // A second guarded call right after a caught fault shows that the first one left the frame
    // chain usable. The output argument is optional.
    EXPECT_FALSE(RunFaultGuarded(inner, Take));
    ++outerSteps;
  };
  EXPECT_TRUE(RunFaultGuarded(outer, Take));
  EXPECT_EQ(outerSteps, 2);
}

TEST(FaultFrameTest, DeclinedExceptionGoesToTheOuterFrame) {
  bool afterInner = false;
  auto inner = [] { WriteNowhere(); };
  auto declining = [&] {
    RunFaultGuarded(inner, Decline);
    afterInner = true;
  };
  CaughtFault caught;
  EXPECT_FALSE(RunFaultGuarded(declining, Take, &caught));
  // Taking the exception in the outer frame unwinds past the inner guarded call, which never
  // returns, so the assignment after it is not reached.
  EXPECT_FALSE(afterInner);
  EXPECT_EQ(caught.code, 0xC0000005u);
}

}  // namespace
}  // namespace vel::testing
