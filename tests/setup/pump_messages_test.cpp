// The message pump and the wait that keeps messages flowing: counting,
// WM_QUIT, thread timers, dialog-message routing to the top modeless dialog,
// the pump's exception frame, and the wait's ends.
#include "setup/pump_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/modeless_dialogs.h"
#include "setup/setup_state.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

using test::TraceFields;

// Drives PumpMessages and PumpWait against a real message queue on the test's own thread. The
// tests post messages to an unshown window whose procedure records a number or faults on request,
// then compare the returned count, the recorded numbers and the quit fields of CurrentSetup().
// Window procedures cannot reach the fixture, so they report through globals, and SetUp clears the
// two recording vectors. TearDown empties the queue so that no leftover message, WM_QUIT included,
// reaches the next test's pump.
constexpr UINT kMsgRecord = WM_APP + 1;
constexpr UINT kMsgFault = WM_APP + 2;
constexpr const wchar_t* kRecorderClass = L"VelPumpTestRecorder";

std::vector<UINT> g_received;
// Points to volatile so that the compiler must keep the store through null, which raises the
// access violation.
volatile int* g_nowhere = nullptr;

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgRecord) {
    g_received.push_back(static_cast<UINT>(wParam));
    return 0;
  }
  if (message == kMsgFault) {
    *g_nowhere = 1;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A modeless dialog with an edit control (id 100) and the default button IDOK.
std::vector<WORD> DialogTemplate() {
  std::vector<WORD> t;
  auto dword = [&t](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto align = [&t] {
    // Every item must start on a DWORD boundary, and the vector counts WORDs. The header takes 12
    // words, so the first item needs no padding; that item takes 13, which makes 25, so one zero
    // word moves the second item to 26.
    if (t.size() % 2) t.push_back(0);
  };
  dword(WS_POPUP | WS_CAPTION | DS_MODALFRAME);
  dword(0);
  t.push_back(2);  // items
  t.push_back(0), t.push_back(0), t.push_back(120), t.push_back(60);
  // Without DS_SETFONT in the style no font data follows the title, so the items come next.
  t.push_back(0), t.push_back(0), t.push_back(0);  // no menu, class, title
  auto item = [&](DWORD style, short x, WORD id, WORD classAtom) {
    align();
    dword(style | WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    dword(0);
    t.push_back(x), t.push_back(10), t.push_back(40), t.push_back(14);
    t.push_back(id);
    // 0xFFFF announces a predefined class atom in place of a class name string.
    t.push_back(0xFFFF), t.push_back(classAtom);
    t.push_back(0);  // no text
    t.push_back(0);  // no creation data
  };
  item(ES_AUTOHSCROLL | WS_BORDER, 5, 100, 0x0081);
  item(BS_DEFPUSHBUTTON, 60, IDOK, 0x0080);
  return t;
}

std::vector<WORD> g_commands;

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) g_commands.push_back(IDOK);
  return message == WM_INITDIALOG;
}

class PumpMessagesTest : public test::SetupStateTest {
 protected:
  void SetUp() override {
    test::SetupStateTest::SetUp();
    WNDCLASSW recorder{};
    recorder.lpfnWndProc = RecorderProc;
    recorder.hInstance = GetModuleHandleW(nullptr);
    recorder.lpszClassName = kRecorderClass;
    RegisterClassW(&recorder);
    window_ = CreateWindowExW(0, kRecorderClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    g_received.clear();
    g_commands.clear();
  }
  void TearDown() override {
    // The window goes first because a class cannot be unregistered while a window of it exists.
    DestroyWindow(window_);
    UnregisterClassW(kRecorderClass, GetModuleHandleW(nullptr));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    while (HWND top = TopModeless()) RemoveModeless(top);
    test::SetupStateTest::TearDown();
  }
  static bool Queued(UINT message) {
    MSG msg;
    return PeekMessageW(&msg, nullptr, message, message, PM_NOREMOVE) != 0;
  }
  HWND window_ = nullptr;
};

TEST_F(PumpMessagesTest, CountsUntilTheQueueIsEmpty) {
  for (WPARAM i = 1; i <= 3; ++i) PostMessageW(window_, kMsgRecord, i, 0);
  PostThreadMessageW(GetCurrentThreadId(), kMsgRecord, 9, 0);  // no window: dropped
  // The count is of messages taken, not delivered: three for the window plus the thread message
  // give 4, though only three numbers are recorded.
  EXPECT_EQ(PumpMessages(), 4u);
  EXPECT_EQ(g_received, (std::vector<UINT>{1, 2, 3}));
  EXPECT_EQ(PumpMessages(), 0u);
  EXPECT_EQ(CurrentSetup()->QuitRequested, 0u);
}

TEST_F(PumpMessagesTest, QuitSetsTheExitCodeAndStops) {
  PostMessageW(window_, kMsgRecord, 1, 0);
  PostQuitMessage(7);
  EXPECT_EQ(PumpMessages(), 2u);
  EXPECT_EQ(CurrentSetup()->QuitRequested, 1u);
  EXPECT_EQ(CurrentSetup()->ExitCode, 7u);
  // A later message waits for whoever pumps next.
  PostMessageW(window_, kMsgRecord, 2, 0);
  // Posted as an ordinary message, WM_QUIT keeps its place in the queue, so message 3 stays behind
  // it. PostQuitMessage would only be seen after message 3 had been taken.
  PostMessageW(window_, WM_QUIT, 9, 0);
  PostMessageW(window_, kMsgRecord, 3, 0);
  EXPECT_EQ(PumpMessages(), 2u);
  EXPECT_EQ(CurrentSetup()->ExitCode, 7u) << "the first code wins";
  EXPECT_TRUE(Queued(kMsgRecord));
  EXPECT_EQ(g_received, (std::vector<UINT>{1, 2}));
}

TEST_F(PumpMessagesTest, DialogMessagesGoToTheTopModelessDialogOnly) {
  std::vector<WORD> dialogTemplate = DialogTemplate();
  struct Case {
    bool pushed;
    std::vector<WORD> commands;
  } cases[] = {{false, {}}, {true, {IDOK}}};
  for (const Case& c : cases) {
    g_commands.clear();
    HWND dialog = CreateDialogIndirectW(GetModuleHandleW(nullptr),
                                        reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), nullptr,
                                        DialogProc);
    ASSERT_NE(dialog, nullptr);
    if (c.pushed) PushModeless(dialog);
    HWND edit = GetDlgItem(dialog, 100);
    // Return in the edit control: as a dialog message it presses the default button.
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    PumpMessages();
    EXPECT_EQ(g_commands, c.commands) << "pushed " << c.pushed;
    RemoveModeless(dialog);
    DestroyWindow(dialog);
  }
}

TEST_F(PumpMessagesTest, FaultInAHandlerEndsThePumpWithExitCodeMinusOne) {
  PostMessageW(window_, kMsgRecord, 1, 0);
  PostMessageW(window_, kMsgFault, 0, 0);
  PostMessageW(window_, kMsgRecord, 2, 0);
  // The faulting message counts as taken: message 1 and the fault make 2.
  EXPECT_EQ(PumpMessages(), 2u);
  EXPECT_EQ(CurrentSetup()->ExitCode, 0xFFFFFFFFu);
  EXPECT_EQ(CurrentSetup()->QuitRequested, 1u);
  EXPECT_EQ(g_received, (std::vector<UINT>{1}));
  EXPECT_TRUE(Queued(kMsgRecord)) << "the message after the fault was not taken";
  EXPECT_EQ(TraceFields(Log(), "0007C000").compare(0, 22, "0xC0000005|0x00000000|"), 0) << Log();
}

UINT_PTR g_timer = 0;
int g_timerCalls = 0;

void CALLBACK QuitFromTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ++g_timerCalls;
  // Stops the timer at its first call, so it cannot fire again and spoil the count of one.
  KillTimer(nullptr, id);
  PostQuitMessage(3);
}

TEST_F(PumpMessagesTest, WaitRunsThreadTimersAndEndsAtQuit) {
  g_timerCalls = 0;
  // With a null window SetTimer ignores the id passed in and returns a new one. The callback runs
  // from the dispatch of WM_TIMER, so it is called only if the wait really pumps.
  g_timer = SetTimer(nullptr, 0, 20, QuitFromTimer);
  ASSERT_NE(g_timer, 0u);
  ULONGLONG start = GetTickCount64();
  PumpWait(120000);
  EXPECT_LT(GetTickCount64() - start, 60000u) << "the wait ended at the quit, not at its time";
  EXPECT_EQ(g_timerCalls, 1);
  EXPECT_EQ(CurrentSetup()->ExitCode, 3u);
  EXPECT_EQ(CurrentSetup()->QuitRequested, 1u);
}

TEST_F(PumpMessagesTest, WaitPumpsUntilItsTimeIsUsedUp) {
  PostMessageW(window_, kMsgRecord, 1, 0);
  PumpWait(50);
  EXPECT_EQ(g_received, (std::vector<UINT>{1}));
  EXPECT_EQ(CurrentSetup()->QuitRequested, 0u);
}

TEST_F(PumpMessagesTest, WaitDoesNothingOnceQuitIsRequested) {
  // Set before the wait starts, so even a message that is already queued must stay there.
  CurrentSetup()->QuitRequested = 1;
  PostMessageW(window_, kMsgRecord, 1, 0);
  PumpWait(5000);
  EXPECT_TRUE(g_received.empty());
  EXPECT_TRUE(Queued(kMsgRecord));
}

}  // namespace
}  // namespace vel
