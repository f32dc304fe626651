/*
 * Checks the guard that runs a callable and turns a memory fault or a raised out-of-memory
 * exception into a false result, a filled CaughtException, an exit code of -1 and a trace line.
 * The in-process cases pass small lambdas to RunGuarded and then read the shared setup state and
 * the log. The last case starts a child process instead, because there the fault has to end the
 * whole program.
 */
#include "setup/exception_frame.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runtime/format.h"
#include "runtime/memory.h"
#include "setup/run_state.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/child_process.h"

namespace vel {
namespace {

using test::TraceFields;

volatile int* g_nowhere = nullptr;

__attribute__((noinline)) void Fault() { *g_nowhere = 1; }

// A frame of its own between the exception frame and the fault, with
// something to destroy, as real code has.
__attribute__((noinline)) void FaultDeeper(int depth) {
  std::wstring local(100, L'x');
  if (depth == 0) Fault();
  else FaultDeeper(depth - 1);
  // Uses the string after the call, so the recursion cannot become a tail call and the frames stay
  // on the stack.
  local.push_back(L'y');
}

std::string Pointer(void* address) {
  return test::Utf8(FormatText(L"%p", address));
}

class ExceptionFrameTest : public test::SetupStateTest {};

TEST_F(ExceptionFrameTest, AccessViolationIsTracedAndEndsTheBody) {
  bool after = false;
  auto body = [&after] {
    // Depth 3 puts four FaultDeeper frames, for 3, 2, 1 and 0, between the guard and the faulting
    // store.
    FaultDeeper(3);
    after = true;
  };
  CaughtException caught;
  EXPECT_FALSE(RunGuarded(body, &caught));
  EXPECT_FALSE(after);
  EXPECT_EQ(caught.code, 0xC0000005u);
  EXPECT_NE(caught.address, nullptr);
  EXPECT_EQ(CurrentSetup()->ExitCode, 0xFFFFFFFFu);
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "0007C000"), "0xC0000005|0x00000000|" + Pointer(caught.address)) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("\n0007C000\\|VLS:E0001\\|[0-9A-F]{4}-[0-9A-F]{16}\\|0xC0000005\\|"
                                                "0x00000000\\|[0-9A-F]{16}\n")))
      << log;
  // Old and new exit code as signed numbers: the -1 here is the 0xFFFFFFFF read from ExitCode
  // above.
  EXPECT_EQ(TraceFields(log, "00072015"), "0|-1");
}

TEST_F(ExceptionFrameTest, OutOfMemoryExceptionIsTaken) {
  // 2^62 bytes exceed what a 64-bit process can address, so the request cannot succeed and
  // kMemRaise makes it raise.
  auto body = [] { MemAlloc(static_cast<size_t>(1) << 62, kMemRaise); };
  CaughtException caught;
  EXPECT_FALSE(RunGuarded(body, &caught));
  EXPECT_EQ(caught.code, kOutOfMemoryException);
  // Each of the first two fields takes 11 characters with its bar, so 22 covers both and leaves
  // out the address, which varies.
  EXPECT_EQ(TraceFields(Log(), "0007C000").substr(0, 22), "0xEBAD0004|0x00000000|");
}

TEST_F(ExceptionFrameTest, ReturningBodyLeavesNoTrace) {
  int calls = 0;
  auto body = [&calls] { ++calls; };
  EXPECT_TRUE(RunGuarded(body));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(CurrentSetup()->ExitCode, 0u);
  EXPECT_EQ(TraceFields(Log(), "0007C000"), "<none>");
}

TEST_F(ExceptionFrameTest, InnerFrameTakesItsOwnAndFramesAreReusable) {
  int outerSteps = 0;
  auto inner = [] { Fault(); };
  auto outer = [&] {
    EXPECT_FALSE(RunGuarded(inner));
    ++outerSteps;
    EXPECT_FALSE(RunGuarded(inner));
    ++outerSteps;
  };
  // The outer body returns normally, since both faults were consumed by the inner frames; hence
  // true and two steps.
  EXPECT_TRUE(RunGuarded(outer));
  EXPECT_EQ(outerSteps, 2);
}

TEST_F(ExceptionFrameTest, EarlierExitCodeWinsOverTheRuntimeError) {
  SetExitCode(3);
  auto body = [] { Fault(); };
  EXPECT_FALSE(RunGuarded(body));
  EXPECT_EQ(CurrentSetup()->ExitCode, 3u);
}

TEST_F(ExceptionFrameTest, CppExceptionsPassThroughTheFrame) {
  auto throwing = [] { throw 42; };
  int value = 0;
  try {
    // The throw leaves RunGuarded without a return value, and the exit code stays 0 because this
    // does not count as a runtime error.
    RunGuarded(throwing);
  } catch (int thrown) {
    value = thrown;
  }
  EXPECT_EQ(value, 42);
  EXPECT_EQ(CurrentSetup()->ExitCode, 0u);
  // Inside the body C++ exceptions work as usual too.
  auto catching = [&value] {
    try {
      throw 7;
    } catch (int thrown) {
      value = thrown;
    }
  };
  EXPECT_TRUE(RunGuarded(catching));
  EXPECT_EQ(value, 7);
}

// The whole start-up with a faulting protected region: the process ends with
// exit code -1 after reporting the runtime error, and the log is complete.
TEST(ExceptionFrameProcessTest, FaultInTheStartupRegionEndsTheProcessWithMinusOne) {
  // The child looks for " memory" in its command line and otherwise dereferences null.
  for (const wchar_t* kind : {L"null", L"memory"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(kind)));
    test::ChildProcess child;
    ASSERT_TRUE(child.Start(test::HostPathToWindows(VEL_FAULT_CHILD_EXE), std::wstring(L"/q2 ") + kind));
    DWORD code = 0;
    ASSERT_TRUE(child.Wait(60000, &code));
    EXPECT_EQ(code, 0xFFFFFFFFu);
    std::string output = child.Output();
    EXPECT_NE(output.find("Runtime error - terminating.\r\n"), std::string::npos) << output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, std::regex("log=([^\r\n]+)"))) << output;
    const std::string logName = match[1].str();
    const std::wstring logPath(logName.begin(), logName.end());
    std::string log = test::ReadShared(logPath);
    DeleteFileW(logPath.c_str());
    std::string expectedCode = std::wstring(kind) == L"null" ? "0xC0000005" : "0xEBAD0004";
    EXPECT_TRUE(std::regex_search(log, std::regex("\n0007C000\\|VLS:E0001\\|[0-9A-F]{4}-[0-9A-F]{16}\\|" +
                                                  expectedCode + "\\|0x00000000\\|[0-9A-F]{16}\n")))
        << log;
    EXPECT_EQ(TraceFields(log, "00072015"), "0|-1");
    EXPECT_NE(log.find("===== Closing log file =====\n"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace vel
