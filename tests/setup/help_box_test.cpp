// The /? box of Setup.exe, driven as a user would: find it, read it, press OK.
#include <gtest/gtest.h>

#include <string>

#include "tests/setup/setup_log_finder.h"
#include "tests/support/child_process.h"
#include "tests/support/ui_driver.h"

namespace vel {
namespace {

constexpr const wchar_t* kExpectedText =
    L"Common command line options (use /help for online docs):\r\n\r\n"
    L"/b0\tDo not reboot (/b2 to force reboot)\r\n"
    L"/f\tForce installation even if errors occur\r\n"
    L"/q\tQuiet installation (/q2 for no GUI at all)\r\n\r\n"
    L"https://velsetup.example/docs/command-line";

TEST(HelpBoxTest, ShowsTheOptionsAndEndsWith9WhenOkIsPressed) {
  std::wstring marker = test::UniqueMarker();
  test::ChildProcess setup;
  ASSERT_TRUE(setup.Start(test::HostPathToWindows(VEL_SETUP_EXE), L"/? " + marker));
  HWND box = test::WaitForProcessWindow(setup.id(), setup.handle(), test::kDialogClass, 60000);
  ASSERT_NE(box, nullptr) << "no message box appeared (is a display there?)";

  EXPECT_EQ(test::DialogItemText(box, test::kMessageBoxTextId), kExpectedText);
  EXPECT_EQ(test::WindowText(box), L"Orvex setup library");
  Sleep(300);  // let the box finish painting before the picture is taken
  EXPECT_TRUE(test::SaveScreenshot(test::HostPathToWindows(VEL_TEST_OUTPUT_DIR) + L"\\setup_help_box.bmp"));

  ASSERT_TRUE(test::ClickDialogButton(box, IDOK));
  DWORD code = 0;
  ASSERT_TRUE(setup.Wait(30000, &code)) << "Setup.exe did not end after OK";
  EXPECT_EQ(code, 9u);

  std::wstring log = test::FindSetupLog(marker);
  ASSERT_FALSE(log.empty());
  std::string text = test::ReadShared(log);
  // The answer (IDOK) is traced with the text and the style.
  EXPECT_NE(text.find("https://velsetup.example/docs/command-line|0x00000040|1\n"), std::string::npos) << text;
  DeleteFileW(log.c_str());
}

}  // namespace
}  // namespace vel
