/*
 * Checks how processes are listed and described, using the test program itself, a suspended child
 * and windows made for the purpose. A ProcessInfo starts with whatever is known, such as an id, a
 * handle or a window; CompleteProcessInfo fills the requested fields from that, and
 * ReleaseProcessInfo empties the record. Expected values are taken directly from Win32 where
 * possible. The fixture starts the runtime before each test and shuts it down afterwards.
 */
#include <gtest/gtest.h>

#include "runtime/process_info.h"
#include "runtime/process_list.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"
#include "tests/runtime/version_resource.h"

namespace vel {
namespace {

using vel::testing::TempPath;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

std::wstring OwnPath() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes back
// whole.
std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

// Both enumerations list this process with an opened handle and its image name.
TEST_F(ProcessTest, EnumerationsFindThisProcess) {
  using Enumerate = bool (*)(const ProcessVisitor&);
  for (Enumerate enumerate : {&EnumProcessesSnapshot, &EnumProcessesNative}) {
    int seen = 0;
    bool found = false;
    bool handleOpen = false;
    std::wstring name;
    EXPECT_TRUE(enumerate([&](ProcessInfo& info) {
      ++seen;
      if (info.processId == GetCurrentProcessId()) {
        found = true;
        handleOpen = static_cast<bool>(info.process);
        name = info.imagePath;
      }
      // Going on after the match lets seen count the whole list, which must hold more than this
      // one process.
      return true;
    }));
    EXPECT_GT(seen, 1);
    EXPECT_TRUE(found);
    EXPECT_TRUE(handleOpen);
    // Only the file names are compared, so an enumeration may report either a bare image name or a
    // full path.
    EXPECT_EQ(_wcsicmp(FileName(name).c_str(), FileName(OwnPath()).c_str()), 0);

    // A false from the callback stops at once.
    int calls = 0;
    // The callback returns true on call 1 and false on call 2, so exactly two calls are made.
    // Stopping early still counts as a successful enumeration.
    EXPECT_TRUE(enumerate([&](ProcessInfo&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
  }
}

TEST_F(ProcessTest, CompleteFromTheHandleAlone) {
  ProcessInfo info;
  info.process = OpenProcessForQuery(GetCurrentProcessId());
  ASSERT_TRUE(info.process);
  EXPECT_EQ(CompleteProcessInfo(info, kProcessId | kProcessImagePath), 0u);
  EXPECT_EQ(info.processId, GetCurrentProcessId());
  EXPECT_EQ(_wcsicmp(info.imagePath.c_str(), OwnPath().c_str()), 0);
  // No window of its own and no version resource: the display name is the file name.
  EXPECT_EQ(CompleteProcessInfo(info, kProcessDisplayName), 0u);
  EXPECT_EQ(_wcsicmp(info.displayName.c_str(), FileName(OwnPath()).c_str()), 0);
  // A console test program has no main window: that field cannot be filled.
  EXPECT_EQ(CompleteProcessInfo(info, kProcessMainWindow), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // Releasing resets the record as well as closing the handle, so no stale id or path remains in
  // it.
  ReleaseProcessInfo(info);
  EXPECT_FALSE(info.process);
  EXPECT_EQ(info.processId, 0u);
  EXPECT_TRUE(info.imagePath.empty());
}

TEST_F(ProcessTest, MissingFieldsGive50AndTheRestIsFilled) {
  ProcessInfo info;  // nothing known
  EXPECT_EQ(CompleteProcessInfo(info, kProcessId | kProcessHandle | kProcessImagePath),
            static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  info.processId = GetCurrentProcessId();
  info.imagePath = L"bare-name.exe";  // no root: replaced
  // The main window is the one field that fails here. The error must not keep the handle and the
  // path from being filled, so a caller can use them despite the result.
  EXPECT_EQ(CompleteProcessInfo(info, kProcessHandle | kProcessImagePath | kProcessMainWindow),
            static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(info.process);
  EXPECT_EQ(_wcsicmp(info.imagePath.c_str(), OwnPath().c_str()), 0);

  info.imagePath = L"C:\\kept\\as\\is.exe";  // a rooted path is kept
  // The handle and id are known by now and could supply the real path, yet a rooted one wins even
  // though it names another file.
  EXPECT_EQ(CompleteProcessInfo(info, kProcessImagePath), 0u);
  EXPECT_EQ(info.imagePath, L"C:\\kept\\as\\is.exe");
}

TEST_F(ProcessTest, DisplayNameFromTheImageVersion) {
  std::wstring copy = TempPath(L"vel_proc_desc") + L".exe";
  ASSERT_TRUE(vel::testing::StampedCopy(
      copy, vel::testing::VersionResource(0x00010000, 0, 0x00010000, 0, {{L"FileDescription", L"Vel Sample Tool"}})));
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to its command line, so it gets a modifiable string. Should the child
  // ever run, the argument makes it list its tests and exit instead of running them.
  std::wstring command = L"\"" + copy + L"\" --gtest_list_tests";
  // Suspended, the child stays alive for the queries but never makes a window whose title could
  // take the place of the description.
  ASSERT_TRUE(CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                             &si, &pi));
  UniqueHandle thread(pi.hThread), process(pi.hProcess);

  ProcessInfo info;
  info.processId = pi.dwProcessId;
  EXPECT_EQ(CompleteProcessInfo(info, kProcessHandle | kProcessImagePath | kProcessDisplayName), 0u);
  EXPECT_EQ(_wcsicmp(info.imagePath.c_str(), copy.c_str()), 0);
  EXPECT_EQ(info.displayName, L"Vel Sample Tool");
  ReleaseProcessInfo(info);

  // Windows does not delete the image of a running process, so the child has to be ended and
  // waited for before the copy is removed.
  TerminateProcess(process.get(), 0);
  WaitForSingleObject(process.get(), 5000);
  process.reset();
  thread.reset();
  DeleteFileW(copy.c_str());
}

// Lets a window shrink to nothing, so that an empty rectangle can be tested.
LRESULT CALLBACK PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_GETMINMAXINFO) {
    reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{0, 0};
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(ProcessTest, MainWindowChoice) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelProcessTestWindow";
  RegisterClassW(&wc);
  auto make = [&](DWORD exStyle, DWORD style, const wchar_t* title, int width) {
    return CreateWindowExW(exStyle, wc.lpszClassName, title, style, 10, 10, width, 50, nullptr, nullptr,
                           wc.hInstance, nullptr);
  };
  // The candidates fail for different reasons: tool has the tool window style, hidden is not
  // visible and empty has no area. This first window also shows whether windows can be made at
  // all; if not, the test is skipped.
  HWND tool = make(WS_EX_TOOLWINDOW, WS_OVERLAPPEDWINDOW | WS_VISIBLE, L"tool", 100);
  if (!tool) GTEST_SKIP() << "no display for windows";
  HWND hidden = make(0, WS_OVERLAPPEDWINDOW, L"hidden", 100);
  HWND popup = make(0, WS_POPUP | WS_VISIBLE, L"first popup", 100);
  HWND empty = make(0, WS_VISIBLE, L"empty", 0);
  // Creation asked for width 0 but height 50, and the system may enlarge a window with a caption,
  // so both sides are set to 0 here.
  SetWindowPos(empty, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
  RECT rect{};
  GetWindowRect(empty, &rect);
  // With any area left, this window would count as an ordinary one and win over the popup, making
  // the next check meaningless.
  ASSERT_TRUE(IsRectEmpty(&rect)) << "the window system kept a size for the empty window";

  // Only a popup qualifies: it is taken.
  EXPECT_EQ(FindMainWindow(GetCurrentProcessId()), popup);
  // An ordinary window wins over the popup.
  HWND main = make(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, L"Vel main window", 200);
  EXPECT_EQ(FindMainWindow(GetCurrentProcessId()), main);

  ProcessInfo info;
  info.processId = GetCurrentProcessId();
  EXPECT_EQ(CompleteProcessInfo(info, kProcessMainWindow | kProcessDisplayName), 0u);
  EXPECT_EQ(info.mainWindow, main);
  // With a main window present its title is the display name, ahead of the file name that the
  // windowless test above gets.
  EXPECT_EQ(info.displayName, L"Vel main window");
  // The id can be found from the window alone.
  ProcessInfo fromWindow;
  fromWindow.mainWindow = main;
  EXPECT_EQ(CompleteProcessInfo(fromWindow, kProcessId), 0u);
  EXPECT_EQ(fromWindow.processId, GetCurrentProcessId());

  // A class cannot be unregistered while windows of it exist, so they are destroyed first.
  for (HWND w : {tool, hidden, popup, empty, main}) DestroyWindow(w);
  UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

}  // namespace
}  // namespace vel
