/*
 * Checks a setup state as InitSetupState leaves it, then what InitEnvironment and SetUiLanguage
 * change in it. The base fixture gives each test a fresh state and a trace log of its own, so a
 * language set in one test does not reach the next. Texts are compared through LoadRunString,
 * which follows the run's language.
 */
#include "setup/setup_state.h"

#include <gtest/gtest.h>

#include "containers/resource_strings.h"
#include "runtime/random.h"
#include "setup/init_environment.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

class SetupStateStartTest : public test::SetupStateTest {};

TEST_F(SetupStateStartTest, StartValues) {
  const SetupState& s = *CurrentSetup();
  EXPECT_EQ(s.ShowCommand, static_cast<uint32_t>(SW_SHOWDEFAULT));
  EXPECT_EQ(s.ArchiveCheck, -1);
  EXPECT_EQ(s.ScopeOption, -1);
  EXPECT_EQ(s.RebootOption, -1);
  EXPECT_EQ(s.FailureMask, 0xFFFFFFFFu);
  EXPECT_EQ(s.RequestedLanguage, 0xFFFF);
  EXPECT_EQ(s.ExitCode, 0u);
  EXPECT_EQ(s.ProductName, L"Orvex setup library");
  // A copy is unscrambled in place, so the state's own buffer stays as it was.
  auto password = s.PasswordBuffer;
  UnscrambleBuffer(password.data(), password.size());
  EXPECT_EQ(password, (std::array<uint8_t, 64>{}));
  // The program's resource container is loaded and serves the run's texts.
  EXPECT_NE(SetupRecords().container.get(), nullptr);
  EXPECT_EQ(LoadRunString(483), L"Setup initialization error");
}

TEST_F(SetupStateStartTest, EnvironmentLanguagesAndSystemFolder) {
  ASSERT_TRUE(InitEnvironment());
  const SetupState& s = *CurrentSetup();
  EXPECT_EQ(s.SystemLanguage, GetSystemDefaultLangID());
  EXPECT_EQ(s.UserLanguage, GetUserDefaultLangID());
  EXPECT_EQ(s.UiLanguage, s.UserLanguage);
  wchar_t folder[MAX_PATH];
  GetSystemDirectoryW(folder, MAX_PATH);
  EXPECT_EQ(s.SystemFolder, folder);
  EXPECT_EQ(RunLanguage(), s.UiLanguage);
}

TEST_F(SetupStateStartTest, UiLanguageReachesTraceLinesAndTexts) {
  SetUiLanguage(0x0407);
  TraceArgs(kTraceVariableValue, L"x", L"");
  // The language set above appears in the line's header as four hexadecimal digits.
  EXPECT_NE(Log().find("00070000|VLS:D0001|0407-"), std::string::npos);
  EXPECT_EQ(RunLanguage(), 0x0407);
  std::wstring german = LoadRunString(483);
  // Checked apart from the comparison below, which an empty text would pass too.
  EXPECT_FALSE(german.empty());
  EXPECT_NE(german, L"Setup initialization error");
}

TEST_F(SetupStateStartTest, ModeNames) {
  // Indexed by mode; 0 and 6 lie just outside the named modes 1 to 5.
  const wchar_t* expected[] = {L"Unknown", L"Install", L"Remove", L"Register", L"Repair", L"Resume", L"Unknown"};
  for (uint32_t mode = 0; mode < 7; ++mode) EXPECT_STREQ(ModeName(mode), expected[mode]);
  EXPECT_STREQ(ModeName(0xFFFFFFFF), L"Unknown");
}

}  // namespace
}  // namespace vel
