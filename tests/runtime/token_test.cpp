/*
 * Checks how elevation is derived from token facts, which token counts as the current one, and how
 * privileges are switched. The classification runs on a table of given facts and so gives the same
 * results on any machine. The elevation of the running process varies, so that test compares the
 * functions with each other instead of with a fixed state.
 */
#include "runtime/token.h"

#include <gtest/gtest.h>

#include "runtime/privileges.h"

namespace vel {
namespace {

TEST(Token, ClassificationFromTokenFacts) {
  const struct {
    // When false, the token could not be read and the result is unknown, whatever the other two
    // facts say.
    bool read;
    TOKEN_ELEVATION_TYPE type;
    // Decides the outcome for the default and limited types. For the full type the result is
    // kElevationFull either way.
    bool admin;
    int expected;
  } cases[] = {
      {true, TokenElevationTypeDefault, false, kElevationNone},    // standard user
      {true, TokenElevationTypeDefault, true, kElevationFull},     // administrator without UAC
      {true, TokenElevationTypeFull, true, kElevationFull},        // elevated administrator
      {true, TokenElevationTypeFull, false, kElevationFull},
      {true, TokenElevationTypeLimited, true, kElevationLimited},  // administrator, not elevated
      {true, TokenElevationTypeLimited, false, kElevationNone},
      {false, TokenElevationTypeFull, true, kElevationUnknown},
      {false, TokenElevationTypeDefault, false, kElevationUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyElevation(c.read, c.type, c.admin), c.expected)
        << "read " << c.read << " type " << c.type << " admin " << c.admin;
}

TEST(Token, CurrentProcess) {
  UniqueHandle token = CurrentToken();
  ASSERT_TRUE(token);
  TOKEN_ELEVATION_TYPE type{};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &size));
  bool admin = false;
  int state = ElevationState(&admin);
  EXPECT_EQ(admin, IsAdministrator());
  // Feeding the type read above to the classifier must give the same state, which holds whether or
  // not the tests run elevated.
  EXPECT_EQ(state, ClassifyElevation(true, type, admin));
  EXPECT_EQ(ElevationState(nullptr), state);
  printf("elevation type %d, administrator %d, state %d\n", type, admin, state);
}

TEST(Token, ThreadTokenComesFirst) {
  // An impersonating thread reports its own token, not the process token.
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  UniqueHandle token = CurrentToken();
  ASSERT_TRUE(token);
  TOKEN_TYPE type{};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token.get(), TokenType, &type, sizeof(type), &size));
  // ImpersonateSelf gave the thread an impersonation token, whereas a process token is a primary
  // one, so the type tells which was returned.
  EXPECT_EQ(type, TokenImpersonation);
  // Without this the thread would go on impersonating in the tests that run after it.
  RevertToSelf();
  token = CurrentToken();
  ASSERT_TRUE(token);
  EXPECT_TRUE(GetTokenInformation(token.get(), TokenType, &type, sizeof(type), &size));
  EXPECT_EQ(type, TokenPrimary);
}

TEST(Privileges, EnableRemoveAndUnknown) {
  EXPECT_EQ(SetProcessPrivilege(L"SeShutdownPrivilege", true), 0u);
  EXPECT_EQ(SetProcessPrivilege(L"SeVelNoSuchPrivilege", true), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
  // A token without the right to adjust: the call itself fails and says why.
  HANDLE raw = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
  UniqueHandle queryOnly(raw);
  // Just success is ruled out; the particular error code is left open.
  EXPECT_NE(SetPrivilege(queryOnly.get(), L"SeShutdownPrivilege", true), 0u);
}

}  // namespace
}  // namespace vel
