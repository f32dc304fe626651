// The password inspect takes from the environment is the key the setup
// makes of the same text: its bytes in the ANSI code page, at most 63.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "builder/inspect_password.h"

namespace vel::builder {
namespace {

TEST(InspectPassword, TheAnsiBytesOfTheVariable) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252, this system has " << GetACP();
  struct Case {
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {L"plain", "plain"},
      {L"\u20ACuro", "\x80uro"},            // a character above U+00FF that the code page has
      {L"na\u00EFve", "na\xEFve"},
      {L"caf\u00E9 \u201Cok\u201D", "caf\xE9 \x93ok\x94"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"VEL_TEST_INSPECT_PASSWORD", c.text));
    EXPECT_EQ(PasswordFromEnvironment(L"VEL_TEST_INSPECT_PASSWORD"), c.bytes);
  }
  std::wstring longer(80, L'x');
  SetEnvironmentVariableW(L"VEL_TEST_INSPECT_PASSWORD", longer.c_str());
  EXPECT_LE(PasswordFromEnvironment(L"VEL_TEST_INSPECT_PASSWORD").size(), 63u);
  SetEnvironmentVariableW(L"VEL_TEST_INSPECT_PASSWORD", nullptr);
  EXPECT_EQ(PasswordFromEnvironment(L"VEL_TEST_INSPECT_PASSWORD"), "");
}

}  // namespace
}  // namespace vel::builder
