// The main window: its class, its procedure's answers, and whole runs inside
// its message loop in process (with a package the builder made from this
// test program).
#include "setup/main_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/file_ops.h"
#include "runtime/trace_log.h"
#include "setup/command_line_options.h"
#include "setup/pump_messages.h"
#include "setup/prepare_setup_hosts.h"
#include "setup/run_state.h"
#include "setup/setup_data.h"
#include "setup/setup_state.h"
#include "tests/setup/run_package_support.h"
#include "tests/setup/setup_test_support.h"
#include "variables/symbol_notify.h"
#include "variables/symbols.h"

namespace vel {
namespace {

using test::TraceFields;

// Built once for the whole suite and shared by its tests through g_package. The folder object
// stays beside the path so that it lives as long as the path is in use.
struct Package {
  test::ScratchFolder folder;
  std::wstring path;
};
// Owned by the suite: filled at the end of SetUpTestSuite, once the build has succeeded, and
// deleted in TearDownTestSuite.
Package* g_package = nullptr;

constexpr const wchar_t* kRecorderClass = L"VelMainWindowTestRecorder";

// What the recorder windows saw: refreshes (by window) and, when Marker
// changed during a run, the main window as it was then.
struct Seen {
  // One entry for each kMsgRefresh in order of arrival, so a repeated refresh shows up as a longer
  // list.
  std::vector<HWND> refreshed;
  bool markerChanged = false;
  bool mainVisible = false;
  uint32_t runPhase = 0;
  std::wstring title;
  // An input, not an observation: a test sets it before the run to have the recorder destroy the
  // main window in mid-run.
  bool destroyMain = false;
};
// Global because a window procedure has no access to the test object. SetUp clears it, and a test
// with several runs must clear it before each one.
Seen g_seen;

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgRefresh) {
    g_seen.refreshed.push_back(window);
    return 0;
  }
  // The state is copied here, inside the run, because RunMainWindow has already cleared MainWindow
  // and moved RunPhase on by the time the test gets control back.
  if (message == kMsgSymbolChanged) {
    SetupState* state = CurrentSetup();
    g_seen.markerChanged = true;
    g_seen.mainVisible = IsWindowVisible(state->MainWindow) != 0;
    g_seen.runPhase = state->RunPhase;
    wchar_t title[128] = {};
    GetWindowTextW(state->MainWindow, title, 128);
    g_seen.title = title;
    // Comes last because visibility and title can no longer be read once the window is gone.
    if (g_seen.destroyMain) DestroyWindow(state->MainWindow);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The LPARAM carries the address of the caller's int. Returning TRUE keeps the enumeration going,
// so a second main window would be counted too.
BOOL CALLBACK CountMainWindows(HWND window, LPARAM count) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (std::wstring(name) == kMainWindowClass) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Asks the system instead of CurrentSetup()->MainWindow, so a window left behind after its handle
// was cleared is still found.
int MainWindowsOfThisThread() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountMainWindows, reinterpret_cast<LPARAM>(&count));
  return count;
}

class MainWindowTest : public test::SetupStateTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RuntimeInit(), 0);
    // Held by a unique_ptr until the build is checked: a failing ASSERT returns early, and the
    // package is then freed without reaching g_package.
    auto package = std::make_unique<Package>();
    std::wstring message;
    // The name "WfMainWindow" comes back in the name of the log that a run moves to, which the
    // whole-run test looks for.
    ASSERT_EQ(test::BuildRunPackage(package->folder, "WfMainWindow", builder::testing::SelfPath(), package->path,
                                    message),
              0u)
        << test::Utf8(message);
    g_package = package.release();
    RuntimeShutdown();
  }
  static void TearDownTestSuite() {
    delete g_package;
    g_package = nullptr;
  }

  void SetUp() override {
    test::SetupStateTest::SetUp();
    ASSERT_TRUE(RegisterWindowClasses());
    WNDCLASSW recorder{};
    recorder.lpfnWndProc = RecorderProc;
    recorder.hInstance = GetModuleHandleW(nullptr);
    recorder.lpszClassName = kRecorderClass;
    RegisterClassW(&recorder);
    g_seen = Seen{};
  }
  void TearDown() override {
    // Windows go before their classes, because Windows refuses to unregister a class while a
    // window of it exists.
    if (window_) DestroyWindow(window_);
    for (HWND recorder : recorders_) DestroyWindow(recorder);
    UnregisterClassW(kRecorderClass, GetModuleHandleW(nullptr));
    UnregisterWindowClasses();
    // Empties the thread's queue. A WM_QUIT left there by a test that stopped early would end the
    // next test's message loop at once.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    UnbindSetupHosts();
    ReleaseSetupData();
    // A run may have moved the log. Its path is read before the base TearDown, and the file is
    // deleted afterwards only if it differs from logPath_, the test's own log.
    std::wstring moved = LogPath();
    test::SetupStateTest::TearDown();
    if (moved != logPath_) DeleteFileChecked(moved);
  }

  // Gives a test the window alone, without a run, for sending messages straight to its procedure.
  // The handle also goes into the setup state, as in a run. Tests that call RunMainWindow must not
  // use this, since the run makes its own window.
  HWND CreateMain() {
    window_ = CreateWindowExW(0, kMainWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    CurrentSetup()->MainWindow = window_;
    return window_;
  }
  HWND CreateRecorder() {
    HWND recorder = CreateWindowExW(0, kRecorderClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    recorders_.push_back(recorder);
    return recorder;
  }
  // Loads the package with these arguments; a recorder listens to Marker.
  void Load(std::vector<std::wstring> arguments) {
    InitSetupDataServices();
    arguments.insert(arguments.begin(), L"Setup.exe");
    // ArgVector and the parser get the same list, with the program name first as in argv.
    for (const std::wstring& argument : arguments) CurrentSetup()->ArgVector.Add(argument);
    ASSERT_TRUE(ParseCommandLine(arguments.size(), arguments.data()));
    CurrentSetup()->SetupDataPath = g_package->path;
    ASSERT_EQ(LoadSetupData(), 0u);
    // The start-up's facts and hosts as the preparation leaves them.
    CurrentSetup()->ActiveCpu = 0x100;
    CurrentSetup()->SupportedCpus = 0x101;
    BindSetupHosts();
    test::PublishMirroredState(*CurrentSetup()->Database, *CurrentSetup());
    // The symbol lives in the loaded database, so it can be looked up only after LoadSetupData.
    // From here on a change of Marker reaches RecorderProc as kMsgSymbolChanged.
    Record* marker = FindSymbolByName(*CurrentSetup()->Database, L"Marker");
    ASSERT_NE(marker, nullptr);
    ASSERT_TRUE(AddSymbolListener(*marker, CreateRecorder()));
  }

  // Stays null when RunMainWindow creates the window, so TearDown destroys only what CreateMain
  // made.
  HWND window_ = nullptr;
  std::vector<HWND> recorders_;
};

TEST_F(MainWindowTest, ClassIsRegisteredWithItsFacts) {
  WNDCLASSEXW info{sizeof(info)};
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kMainWindowClass, &info));
  EXPECT_NE(info.style & CS_GLOBALCLASS, 0u);
  EXPECT_EQ(info.cbWndExtra, 4);
  EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  // A class background given as a system colour is the colour's index plus one.
  EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  UnregisterWindowClasses();
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kMainWindowClass, &info));
  EXPECT_TRUE(RegisterWindowClasses()) << "registered again for the next run";
}

// CreateMain asks for position 0,0 and size 0, so the centring must come from the window's own
// handling of its creation. With no size, its corner is the centre itself: a 1920 by 1080 desktop
// at 0,0 gives 960,540.
TEST_F(MainWindowTest, NewWindowCentresItselfOnTheDesktop) {
  ASSERT_NE(CreateMain(), nullptr);
  RECT desktop, own;
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window_, &own);
  EXPECT_EQ(own.left, desktop.left + (desktop.right - desktop.left) / 2);
  EXPECT_EQ(own.top, desktop.top + (desktop.bottom - desktop.top) / 2);
  EXPECT_EQ(own.right, own.left);
  EXPECT_EQ(own.bottom, own.top);
}

// Phases 1 to 3 answer 0, which refuses the end of the session, and note that a reboot is needed.
// Phases 0 and 4 answer 1 and leave RebootNeeded alone.
TEST_F(MainWindowTest, SessionEndIsRefusedWhileTheRunIsUnderWay) {
  ASSERT_NE(CreateMain(), nullptr);
  struct Case {
    uint32_t phase;
    LRESULT answer;
  } cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 1}};
  for (const Case& c : cases) {
    CurrentSetup()->RunPhase = c.phase;
    // Cleared for each case, so a 1 found below was set by this very query.
    SetRebootNeeded(0);
    EXPECT_EQ(SendMessageW(window_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), c.answer) << c.phase;
    EXPECT_EQ(CurrentSetup()->RebootNeeded, c.answer ? 0u : 1u) << c.phase;
  }
  EXPECT_EQ(SendMessageW(window_, WM_ENDSESSION, 1, 0), 0);
  std::string log = Log();
  // The traced fields match the message's wParam and lParam in hex: ENDSESSION_LOGOFF is
  // 0x80000000.
  EXPECT_EQ(TraceFields(log, "0007A021"), "00000000|80000000");
  EXPECT_EQ(TraceFields(log, "0007A022"), "00000001|00000000");
}

TEST_F(MainWindowTest, RefreshTimerReachesTheBroadcastWindowsOnceInOrder) {
  ASSERT_NE(CreateMain(), nullptr);
  HWND first = CreateRecorder();
  HWND second = CreateRecorder();
  // The reverse of the order of creation, so the check below tells the list's order from the
  // windows' age.
  CurrentSetup()->BroadcastWindows = {second, first};
  ASSERT_NE(SetTimer(window_, kRefreshTimerId, 10, nullptr), 0u);
  ASSERT_NE(SetTimer(window_, 5, 10, nullptr), 0u);
  // Long enough for a 10 ms timer to fire many times. Just one entry per window therefore means
  // that the procedure stopped the timer at its first tick.
  PumpWait(300);
  EXPECT_EQ(g_seen.refreshed, (std::vector<HWND>{second, first})) << "one refresh: the timer was stopped";
  // KillTimer fails for a timer that no longer exists, which shows that the procedure had already
  // removed it.
  EXPECT_FALSE(KillTimer(window_, 5)) << "any other timer of the main window fires once";
  // Sent by hand, the message refreshes both windows again, which makes 2 + 2 = 4 entries.
  EXPECT_EQ(SendMessageW(window_, WM_TIMER, kRefreshTimerId, 0), 1);
  EXPECT_EQ(g_seen.refreshed.size(), 4u);
}

TEST_F(MainWindowTest, MovedPageTakesTheMainWindowAlongToItsCentre) {
  ASSERT_NE(CreateMain(), nullptr);
  // Both sides are 201 long, so the half is rounded down: 100 + 201 / 2 = 200 and 200 + 201 / 2 =
  // 300.
  RECT page{100, 200, 301, 401};
  EXPECT_EQ(SendMessageW(window_, kMsgPageMoved, 0, reinterpret_cast<LPARAM>(&page)), 0);
  RECT own;
  GetWindowRect(window_, &own);
  EXPECT_EQ(own.left, 200);
  EXPECT_EQ(own.top, 300);
  EXPECT_EQ(own.right - own.left, 0);
  EXPECT_EQ(own.bottom - own.top, 0);
}

// DefWindowProcW would destroy the window on WM_CLOSE. The main window's procedure instead only
// posts WM_QUIT, with the exit code as its wParam.
TEST_F(MainWindowTest, CloseLeavesTheWindowAndQuitsWithTheExitCode) {
  ASSERT_NE(CreateMain(), nullptr);
  SetExitCode(7);
  EXPECT_EQ(SendMessageW(window_, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window_));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

// Nothing calls Load here, so there is no database. The call still returns true; the failure shows
// only in the exit code, -1 as an unsigned value.
TEST_F(MainWindowTest, RunWithoutDatabaseEndsWithMinusOneAndNoWindowLeft) {
  EXPECT_TRUE(RunMainWindow());
  EXPECT_EQ(CurrentSetup()->ExitCode, 0xFFFFFFFFu);
  EXPECT_EQ(CurrentSetup()->MainWindow, nullptr);
  EXPECT_EQ(CurrentSetup()->QuitRequested, 1u);
  EXPECT_EQ(MainWindowsOfThisThread(), 0);
}

TEST_F(MainWindowTest, WholeRunHappensInsideTheLoopAndOnlyQuiet2HidesTheWindow) {
  struct Case {
    const wchar_t* quiet;
    bool visible;
  } cases[] = {{L"/q0", true}, {L"/q1", true}, {L"/q2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Utf8(c.quiet));
    // Each case starts from a new setup state. The loaded data is released first, while the state
    // that refers to it still exists.
    ReleaseSetupData();
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    g_seen = Seen{};
    Load({c.quiet, L"/install"});
    // Differs from the name given to the package builder, so the title seen in mid-run shows this
    // field's value.
    CurrentSetup()->ProductName = L"Run Driver Test";
    EXPECT_TRUE(RunMainWindow());
    EXPECT_TRUE(g_seen.markerChanged);
    EXPECT_EQ(g_seen.mainVisible, c.visible);
    EXPECT_EQ(g_seen.runPhase, kPhaseSequences);
    EXPECT_EQ(g_seen.title, L"Run Driver Test");
    EXPECT_EQ(CurrentSetup()->ExitCode, 6u) << "nothing completed the installation";
    EXPECT_EQ(CurrentSetup()->RunPhase, kPhaseDone);
    EXPECT_EQ(CurrentSetup()->MainWindow, nullptr);
    EXPECT_EQ(MainWindowsOfThisThread(), 0);
    // The run has moved the log, so LogPath no longer returns logPath_ here.
    std::wstring moved = LogPath();
    EXPECT_NE(moved.find(L"WfMainWindow-"), std::wstring::npos) << test::Utf8(moved);
    // Back to this test's own log for the next case.
    LogMove(logPath_.c_str());
    DeleteFileChecked(moved);
  }
}

// The window vanishes while the sequences are running. The loop must still end, with the same exit
// code 6 and final phase as an undisturbed run.
TEST_F(MainWindowTest, RunWhoseMainWindowWasDestroyedStillEnds) {
  Load({L"/q2", L"/install"});
  g_seen.destroyMain = true;
  EXPECT_TRUE(RunMainWindow());
  EXPECT_TRUE(g_seen.markerChanged);
  EXPECT_EQ(CurrentSetup()->ExitCode, 6u);
  EXPECT_EQ(CurrentSetup()->RunPhase, kPhaseDone);
  EXPECT_EQ(CurrentSetup()->MainWindow, nullptr);
}

}  // namespace
}  // namespace vel
