// The message box: quiet answers, the text, the timeout, the button captions in
// the run's language, right-to-left layout, owner and centring. A driver
// thread finds the real box of this process, reads it and presses a button.
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "containers/builtin_strings.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/ui_driver.h"
#include "tests/ui/ui_test_support.h"

namespace vel {
namespace {

// What the driver saw of a box.
struct SeenBox {
  // Stays false when no box appeared in time; the other fields then hold their defaults, so the
  // tests check this one first.
  bool found = false;
  bool stillOpenAfterHold = false;
  std::wstring caption;
  std::wstring text;
  std::map<int, std::wstring> buttons;  // visible buttons by control id
  RECT rect{};
  HWND owner = nullptr;
  LONG_PTR exStyle = 0;
  LONG_PTR textStyle = 0;
};

// The parameter carries the SeenBox to fill. Returning TRUE keeps EnumChildWindows going, so that
// every visible button is collected.
BOOL CALLBACK CollectButton(HWND window, LPARAM parameter) {
  auto* seen = reinterpret_cast<SeenBox*>(parameter);
  if (test::WindowClass(window) == L"Button" && IsWindowVisible(window)) {
    seen->buttons[GetDlgCtrlID(window)] = test::WindowText(window);
  }
  return TRUE;
}

// Waits for the box, reads it; after hold milliseconds checks that it is still
// open and presses button (0: presses nothing, the box has to end itself).
class BoxDriver {
 public:
  // Has to be created before the call that shows the box, because that call blocks the test's
  // thread until the box has ended. One driver handles one box.
  BoxDriver(int button, DWORD hold = 0) {
    thread_ = std::thread([this, button, hold] {
      HWND box = test::WaitForProcessWindow(GetCurrentProcessId(), nullptr, test::kDialogClass, 15000);
      if (!box) return;
      seen_.found = true;
      seen_.caption = test::WindowText(box);
      seen_.text = test::DialogItemText(box, test::kMessageBoxTextId);
      EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&seen_));
      GetWindowRect(box, &seen_.rect);
      seen_.owner = GetWindow(box, GW_OWNER);
      seen_.exStyle = GetWindowLongPtrW(box, GWL_EXSTYLE);
      if (HWND text = GetDlgItem(box, test::kMessageBoxTextId)) seen_.textStyle = GetWindowLongPtrW(text, GWL_STYLE);
      // The box was read before the hold, so the hold only delays the press and the look at
      // whether the box is still there.
      if (hold) {
        Sleep(hold);
        seen_.stillOpenAfterHold = IsWindow(box) && IsWindowVisible(box);
      }
      if (button) test::ClickDialogButton(box, button);
    });
  }
  ~BoxDriver() { Join(); }
  // After the join the driver thread no longer writes seen_, so the result can be read without a
  // lock. A second call just returns the same record. The destructor comes here too, since a test
  // may leave early on a failed ASSERT and destroying a joinable std::thread ends the program.
  const SeenBox& Join() {
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  SeenBox seen_;
  std::thread thread_;
};

// Any box that shows up while it lives is recorded and closed.
class NoBoxWatcher {
 public:
  // Watches from construction on, so it has to exist before the first call that might show a box.
  NoBoxWatcher() {
    thread_ = std::thread([this] {
      while (!stop_) {
        // The short wait lets the loop look at stop_ again even when no box ever comes.
        if (HWND box = test::WaitForProcessWindow(GetCurrentProcessId(), nullptr, test::kDialogClass, 100)) {
          sawBox_ = true;
          // Posted and not sent, so the watcher does not wait for the thread that owns the box.
          PostMessageW(box, WM_CLOSE, 0, 0);
        }
      }
    });
  }
  // To be called once, before the watcher goes out of scope: no destructor joins the thread, and a
  // second join would throw.
  bool Stop() {
    stop_ = true;
    thread_.join();
    return sawBox_;
  }

 private:
  // Both flags are shared between the test's thread and the watcher thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::atomic<bool> sawBox_{false};
  std::thread thread_;
};

// Integer division drops a half pixel, which is why the tests compare centres with a tolerance of
// 1.
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

using MessageBoxTest = test::UiRun;

// Zero seconds stands for the default of 300. The last value that is converted is 4294966, giving
// 4294966000 ms; from 4294967 on the answer is INFINITE, although 4294967000 would still fit a
// DWORD.
TEST(MessageBoxRules, TimeoutSecondsToMilliseconds) {
  struct Case {
    uint64_t seconds;
    DWORD ms;
  } cases[] = {{0, 300000}, {1, 1000}, {300, 300000}, {4294966, 4294966000u},
               {4294967, INFINITE}, {99999999999ull, INFINITE}};
  for (Case c : cases) EXPECT_EQ(TimeoutFromSeconds(c.seconds), c.ms) << c.seconds;
}

TEST(MessageBoxRules, StyleAndButtonCaptions) {
  // 0x30000000 is kMessageBoxExpand and kMessageBoxLiteral together. With the right-to-left
  // argument 0x180000 is added, which is MB_RTLREADING | MB_RIGHT.
  EXPECT_EQ(MessageBoxStyle(0x30000035, false), 0x35u);  // the own bits never reach MessageBoxW
  EXPECT_EQ(MessageBoxStyle(MB_YESNO | MB_ICONQUESTION, true), static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | 0x180000));
  // The caption strings lie in the order of the button ids: 1 gives string 64 and 11 gives string
  // 74.
  for (int id = 1; id <= 11; ++id) EXPECT_EQ(ButtonCaptionId(id, MB_YESNOCANCEL), id + 63) << id;
  // The style matters besides the id: with MB_OK the id IDCANCEL is captioned as OK, whatever icon
  // is set, while with MB_OKCANCEL it is Cancel.
  EXPECT_EQ(ButtonCaptionId(IDCANCEL, MB_OK | MB_ICONERROR), kStringOk);
  EXPECT_EQ(ButtonCaptionId(IDOK, MB_OK), kStringOk);
  EXPECT_EQ(ButtonCaptionId(IDCANCEL, MB_OKCANCEL), kStringCancel);
  // Ids outside 1 to 11 have no caption and give 0.
  EXPECT_EQ(ButtonCaptionId(0, MB_OK), 0);
  EXPECT_EQ(ButtonCaptionId(12, MB_OK), 0);
  EXPECT_EQ(ButtonCaptionId(0xFFFF, MB_OK), 0);
}

// Symbol 530 is read anew on each call. An empty value and "0" both mean the default of 300
// seconds, and a 0x prefix is read as hexadecimal: 0x10 is 16 seconds.
TEST_F(MessageBoxTest, RunTimeoutComesFromVlsMBTimeOut) {
  struct Case {
    const wchar_t* value;
    DWORD ms;
  } cases[] = {{L"300", 300000}, {L"", 300000}, {L"0", 300000}, {L"2", 2000}, {L"4294967", INFINITE},
               {L"0x10", 16000}};
  for (Case c : cases) {
    SetSymbol(530, c.value);
    EXPECT_EQ(MessageBoxTimeout(), c.ms) << testing::Utf8(c.value);
  }
  // Without a database there is no symbol to read, so the default applies.
  database_ = nullptr;
  EXPECT_EQ(MessageBoxTimeout(), 300000u);
}

TEST_F(MessageBoxTest, QuietRunAnswersByDefaultWithoutAWindowAndIsTraced) {
  testing::LogCapture log(L"ui_quiet");
  NoBoxWatcher watcher;
  quietLevel_ = 2;
  // The timeout is INFINITE, so a box shown by mistake would not end itself; the watcher closes
  // it, and the test fails instead of hanging.
  EXPECT_EQ(ShowMessageBox(nullptr, 0x35, IDCANCEL, INFINITE, kStringFileInUseRetry, L"Demo", 32ul,
                           L"C:\\Demo\\demo.dll"),
            IDCANCEL);
  EXPECT_EQ(ShowMessageBox(nullptr, MB_YESNO | MB_ICONQUESTION, IDNO, INFINITE, kStringCancelIncomplete, L"Demo"),
            IDNO);
  quietLevel_ = 1;  // every quiet level other than 0
  EXPECT_EQ(ShowRunMessageBox(nullptr, MB_OK | MB_ICONERROR, IDOK, kStringInitializationError), IDOK);
  // Stopped after all three calls so that the watch covers each of them, and before the first
  // ASSERT, which could leave the test with the thread still running.
  EXPECT_FALSE(watcher.Stop());

  auto lines = log.Lines(0x7200C);
  ASSERT_EQ(lines.size(), 3u);
  // A trace line is the text, the style in hex and the answer, parted by bars: here style 0x35 and
  // 2 for IDCANCEL.
  EXPECT_EQ(lines[0],
            "Demo##Error 32 while installing this file:#C:\\Demo\\demo.dll##Please close all other applications, "
            "then click Retry.#Alternatively, click Cancel to skip this file and install it later.#This will "
            "require a system restart.|0x00000035|2");  // the log writes each line break as "#"
  // The last 13 characters are just the style and the answer: 0x24 is MB_YESNO | MB_ICONQUESTION
  // and 7 is IDNO.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 13), "|0x00000024|7");
  EXPECT_EQ(lines[2], "Setup initialization error|0x00000010|1");
}

TEST_F(MessageBoxTest, TextIsFormattedThenExpandedUnlessLiteral) {
  testing::LogCapture log(L"ui_text");
  quietLevel_ = 2;
  // The text argument takes either a string number or a pointer to the text itself, so the pointer
  // is passed as an integer.
  const uintptr_t format = reinterpret_cast<uintptr_t>(L"%s costs %d <ProductName>");
  ShowMessageBox(nullptr, MB_OK, IDOK, 0, format, L"<ProductName>", 5);
  // Expansion runs after formatting, so the placeholder that came in through %s is replaced along
  // with the one in the format.
  ShowMessageBox(nullptr, MB_OK | kMessageBoxExpand, IDOK, 0, format, L"<ProductName>", 5);
  ShowMessageBox(nullptr, MB_OK | kMessageBoxLiteral, IDOK, 0, format, L"ignored");
  // Literal turns off only the formatting: %s and %d stay as they are, while the placeholder is
  // still expanded.
  ShowMessageBox(nullptr, MB_OK | kMessageBoxLiteral | kMessageBoxExpand, IDOK, 0, format);
  ShowMessageBox(nullptr, MB_OK, IDOK, 0, 9999);  // no such string: an empty text
  // Longer than the buffer on purpose; the trace has to show the first 4095 characters and no
  // failure.
  std::wstring longText(5000, L'x');
  ShowMessageBox(nullptr, MB_OK | kMessageBoxLiteral, IDOK, 0, reinterpret_cast<uintptr_t>(longText.c_str()));
  auto lines = log.Lines(0x7200C);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "<ProductName> costs 5 <ProductName>|0x00000000|1");
  EXPECT_EQ(lines[1], "Demo Product costs 5 Demo Product|0x10000000|1");
  EXPECT_EQ(lines[2], "%s costs %d <ProductName>|0x20000000|1");
  EXPECT_EQ(lines[3], "%s costs %d Demo Product|0x30000000|1");
  EXPECT_EQ(lines[4], "|0x00000000|1");
  EXPECT_EQ(lines[5], std::string(4095, 'x') + "|0x20000000|1");  // the text buffer holds 4095 characters
}

TEST_F(MessageBoxTest, TimeoutEndsTheBoxWithTheDefaultAnswer) {
  // Button 0 makes the driver read the box and leave it alone, so only the timeout can end it.
  BoxDriver driver(0);
  const ULONGLONG start = GetTickCount64();
  int answer = ShowMessageBox(nullptr, MB_YESNO | MB_ICONQUESTION, IDNO, 1000, reinterpret_cast<uintptr_t>(L"Wait?"));
  const ULONGLONG elapsed = GetTickCount64() - start;
  const SeenBox& seen = driver.Join();
  ASSERT_TRUE(seen.found) << "no box appeared (is a display there?)";
  EXPECT_EQ(seen.text, L"Wait?");
  EXPECT_EQ(answer, IDNO);
  // The limit lies below the 1000 ms asked for because the tick count advances in coarse steps.
  EXPECT_GE(elapsed, 900u);  // it ended itself, not before its time

  // The run's timeout from VlsMBTimeOut, with the other default.
  SetSymbol(530, L"1");
  BoxDriver second(0);
  EXPECT_EQ(ShowRunMessageBox(nullptr, MB_YESNO, IDYES, reinterpret_cast<uintptr_t>(L"Again?")), IDYES);
  EXPECT_TRUE(second.Join().found);
}

TEST_F(MessageBoxTest, WithoutTimeoutTheBoxWaitsForTheUser) {
  // The smallest number of seconds that turns into INFINITE.
  SetSymbol(530, L"4294967");
  // The press comes 1500 ms after the box was read. IDRETRY differs from the default IDCANCEL, so
  // the answer proves that the button ended the box.
  BoxDriver driver(IDRETRY, 1500);
  int answer = ShowRunMessageBox(nullptr, MB_RETRYCANCEL | MB_ICONWARNING, IDCANCEL,
                                 reinterpret_cast<uintptr_t>(L"Retry?"));
  const SeenBox& seen = driver.Join();
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.stillOpenAfterHold);
  EXPECT_EQ(answer, IDRETRY);
}

// The whole map is compared, so a missing button, an extra visible one and a wrong caption each
// fail the case.
struct CaptionCase {
  LANGID language;
  UINT style;
  std::map<int, std::wstring> buttons;
  int press;
};

TEST_F(MessageBoxTest, ButtonsAreCaptionedInTheRunLanguage) {
  // Captions go by button id and not by word: in German both IDABORT and IDCANCEL read Abbrechen,
  // but only IDABORT has an access key.
  const CaptionCase cases[] = {
      {0x0409, MB_YESNOCANCEL, {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDCANCEL, L"Cancel"}}, IDNO},
      {1031, MB_YESNOCANCEL, {{IDYES, L"&Ja"}, {IDNO, L"&Nein"}, {IDCANCEL, L"Abbrechen"}}, IDYES},
      {1031, MB_ABORTRETRYIGNORE,
       {{IDABORT, L"&Abbrechen"}, {IDRETRY, L"&Wiederholen"}, {IDIGNORE, L"&Ignorieren"}}, IDIGNORE},
      {1031, MB_CANCELTRYCONTINUE,
       {{IDCANCEL, L"Abbrechen"}, {IDTRYAGAIN, L"Wiede&rholen"}, {IDCONTINUE, L"&Fortsetzen"}}, IDCONTINUE},
      {1031, MB_OKCANCEL, {{IDOK, L"OK"}, {IDCANCEL, L"Abbrechen"}}, IDCANCEL},
  };
  for (const CaptionCase& c : cases) {
    SetRunResources(container_.get(), c.language);
    BoxDriver driver(c.press);
    // The default answer is 0, which none of the cases presses, so the returned id can only come
    // from the driver's click.
    int answer = ShowMessageBox(nullptr, c.style, 0, INFINITE, kStringCancelIncomplete, L"Demo");
    const SeenBox& seen = driver.Join();
    ASSERT_TRUE(seen.found) << "style " << c.style;
    EXPECT_EQ(seen.buttons, c.buttons) << "language " << c.language << " style " << c.style;
    EXPECT_EQ(answer, c.press);
  }
  // The German question itself.
  SetRunResources(container_.get(), 1031);
  BoxDriver driver(IDNO);
  ShowMessageBox(nullptr, MB_YESNO, IDNO, INFINITE, kStringCancelIncomplete, L"Demo");
  EXPECT_EQ(driver.Join().text,
            L"Die Installation von Demo ist noch nicht abgeschlossen.\r\n\r\nM\u00f6chten Sie trotzdem abbrechen?");
}

TEST_F(MessageBoxTest, LoneOkButtonAndCaptionFromTheProductName) {
  // The boxes end themselves; their time leaves the driver room to read them
  // on a loaded machine.
  BoxDriver driver(0);
  EXPECT_EQ(ShowMessageBox(nullptr, MB_OK | MB_ICONERROR, IDOK, 3000, reinterpret_cast<uintptr_t>(L"Failed")), IDOK);
  SeenBox seen = driver.Join();
  ASSERT_TRUE(seen.found);
  // Checked with ASSERT because the next line takes the first button from the map.
  ASSERT_EQ(seen.buttons.size(), 1u);
  EXPECT_EQ(seen.buttons.begin()->second, L"OK");
  // Until productName_ is set, the caption is a fixed text.
  EXPECT_EQ(seen.caption, L"Orvex setup library");

  productName_ = L"Demo Product";
  BoxDriver named(0);
  ShowMessageBox(nullptr, MB_OK, IDOK, 3000, reinterpret_cast<uintptr_t>(L"Done"));
  EXPECT_EQ(named.Join().caption, L"Demo Product");
}

TEST_F(MessageBoxTest, RightToLeftRunShowsAndAnswers) {
  // The run's right-to-left flag adds MB_RTLREADING | MB_RIGHT (MessageBoxStyle
  // above); Wine's message box ignores both, so only the box itself is checked.
  rightToLeft_ = 1;
  SetRunResources(container_.get(), 0x040D);  // Hebrew: the built-in texts fall back to the defaults
  BoxDriver driver(IDCANCEL);
  // The driver presses the button that is not the default, so the answer shows that the click
  // arrived.
  EXPECT_EQ(ShowMessageBox(nullptr, MB_OKCANCEL, IDOK, INFINITE, reinterpret_cast<uintptr_t>(L"RTL")), IDCANCEL);
  SeenBox seen = driver.Join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.text, L"RTL");
  EXPECT_EQ(seen.buttons.at(IDCANCEL), L"Cancel");
}

class OwnerWindows : public MessageBoxTest {
 protected:
  // Reports a failure with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  HWND Window(int x, int y, int w, int h) {
    HWND window = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y, w, h, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    windows_.push_back(window);
    return window;
  }
  // The windows go before the base class takes down the run they were made in.
  void TearDown() override {
    for (HWND w : windows_) DestroyWindow(w);
    MessageBoxTest::TearDown();
  }
  std::vector<HWND> windows_;
  // Static so that the lambda for defaultOwner can read it without a capture. It is read when the
  // lambda runs, so the test changes the owner by assigning here and leaves the hook alone.
  static inline HWND defaultOwner_ = nullptr;
};

TEST_F(OwnerWindows, BoxIsOwnedByAndCentredOnTheGivenOrDefaultOwner) {
  // The two owners have clearly different centres, about (250, 220) and (540, 380), so a box
  // centred on the wrong one fails.
  HWND given = Window(20, 30, 460, 380);
  HWND fallback = Window(300, 200, 480, 360);
  RECT givenRect{}, fallbackRect{};
  GetWindowRect(given, &givenRect);
  GetWindowRect(fallback, &fallbackRect);
  defaultOwner_ = fallback;
  UiContext().defaultOwner = [] { return defaultOwner_; };

  BoxDriver first(IDOK);
  ShowMessageBox(given, MB_OK, IDOK, INFINITE, reinterpret_cast<uintptr_t>(L"Given owner"));
  SeenBox seen = first.Join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.owner, given);
  EXPECT_NEAR(Centre(seen.rect).x, Centre(givenRect).x, 1);
  EXPECT_NEAR(Centre(seen.rect).y, Centre(givenRect).y, 1);

  BoxDriver second(IDOK);
  ShowMessageBox(nullptr, MB_OK, IDOK, INFINITE, reinterpret_cast<uintptr_t>(L"Default owner"));
  seen = second.Join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.owner, fallback);
  EXPECT_NEAR(Centre(seen.rect).x, Centre(fallbackRect).x, 1);
  EXPECT_NEAR(Centre(seen.rect).y, Centre(fallbackRect).y, 1);

  // No owner at all: the desktop.
  defaultOwner_ = nullptr;
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  BoxDriver third(IDOK);
  ShowMessageBox(nullptr, MB_OK, IDOK, INFINITE, reinterpret_cast<uintptr_t>(L"No owner"));
  seen = third.Join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_NEAR(Centre(seen.rect).x, Centre(desktop).x, 1);
  EXPECT_NEAR(Centre(seen.rect).y, Centre(desktop).y, 1);
}

}  // namespace
}  // namespace vel
