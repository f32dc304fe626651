/*
 * Tests how the runtime speaks to the user: through a message box, and through standard error for
 * fatal errors. RuntimeMessageBox blocks until its box is closed, so a second thread runs BoxSpy,
 * which finds the box, records what it shows and presses OK. The fatal error test swaps standard
 * error for a pipe and examines the bytes that arrive.
 */
#include "runtime/runtime_message.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime_context.h"

namespace vel {
namespace {

class RuntimeMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

TEST_F(RuntimeMessageTest, NullTextShowsNothing) {
  // No spy runs here, so a box that did open would block the test.
  EXPECT_EQ(RuntimeMessageBox(nullptr, MB_OK, nullptr), -1);
  EXPECT_EQ(RuntimeMessageBox(nullptr, MB_OK | kMessageTextFinal, nullptr), -1);
}

// The first dialog window of this process: other tests' dialogs share the
// desktop, and closing one of theirs would leave ours open.
HWND OwnDialog() {
  struct Search {
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        // "#32770" is the window class of standard dialogs, message boxes included. TRUE continues
        // the enumeration, and the FALSE below ends it at the first match.
        if (process != GetCurrentProcessId() || std::wstring(className) != L"#32770") return TRUE;
        reinterpret_cast<Search*>(param)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Closes the runtime's message box as soon as it appears, recording its
// caption and text.
struct BoxSpy {
  std::wstring caption, text;
  static DWORD WINAPI Run(void* self) {
    auto* spy = static_cast<BoxSpy*>(self);
    // 500 tries with 20 ms between them wait about ten seconds for the box; after that the spy
    // gives up with both texts empty.
    for (int i = 0; i < 500; ++i) {
      HWND box = OwnDialog();
      if (box) {
        wchar_t buffer[256] = {};
        GetWindowTextW(box, buffer, 256);
        spy->caption = buffer;
        GetDlgItemTextW(box, 0xFFFF, buffer, 256);  // the static text control
        spy->text = buffer;
        // IDOK acts like a press of the OK button, which is why RuntimeMessageBox returns IDOK.
        // Posting does not wait for the box to handle it.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
      }
      Sleep(20);
    }
    return 1;
  }
};

TEST_F(RuntimeMessageTest, FormatsTextUnlessFinalAndUsesTheBaseNameAsCaption) {
  BoxSpy spy;
  // The spy has to start first, because the next call returns only after the box is closed.
  HANDLE thread = CreateThread(nullptr, 0, BoxSpy::Run, &spy, 0, nullptr);
  EXPECT_EQ(RuntimeMessageBox(nullptr, MB_OK, L"%s has %lu", L"disk", 5ul), IDOK);
  // The spy's strings may be read only after its thread has ended.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(spy.caption, L"test_runtime_runtime_message");
  EXPECT_EQ(spy.text, L"disk has 5");

  BoxSpy final;
  thread = CreateThread(nullptr, 0, BoxSpy::Run, &final, 0, nullptr);
  // The final flag turns formatting off. Without it, "%s" would ask for an argument that is not
  // passed.
  EXPECT_EQ(RuntimeMessageBox(nullptr, MB_OK | kMessageTextFinal, L"100%s done"), IDOK);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(final.text, L"100%s done");
}

TEST_F(RuntimeMessageTest, ConsoleImageReportsFatalErrorsOnStandardError) {
  HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE read = nullptr, write = nullptr;
  // The pipe is asked for 65536 bytes of buffer, because both reports are written before this same
  // thread starts reading.
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 1 << 16));
  SetStdHandle(STD_ERROR_HANDLE, write);
  ReportFatal(L"Runtime error - terminating.\r\n");
  std::wstring longText(2000, L'x');
  ReportFatal(longText.c_str());
  SetStdHandle(STD_ERROR_HANDLE, saved);
  // With the last write handle closed, ReadFile fails once the pipe is empty; otherwise the loop
  // below would wait forever.
  CloseHandle(write);
  std::string received;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(read, chunk, sizeof(chunk), &n, nullptr) && n) received.append(chunk, n);
  CloseHandle(read);
  const std::string first = "Runtime error - terminating.\r\n";
  ASSERT_EQ(received.substr(0, first.size()), first);
  std::string rest = received.substr(first.size());
  EXPECT_FALSE(rest.empty());
  // A long report may be cut, here from 2000 characters to at most 512 bytes, but what arrives
  // must be purely the start of the text.
  EXPECT_LE(rest.size(), 512u);
  EXPECT_EQ(rest, std::string(rest.size(), 'x'));
}

}  // namespace
}  // namespace vel
