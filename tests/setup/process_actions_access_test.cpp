// a108: the rights test and the installation scope it settles.
#include <gtest/gtest.h>

#include <cstdio>

#include "setup/run_state.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

// Answer 2 means the rights suffice, 1 that only a per-user installation is possible, and 0 that
// administrator rights are required. A demand for administrator rights outweighs the rest: bit 0
// alone gives 1, but with bit 20 it gives 0 and an empty translated mask.
TEST(RightsTest, MaskBitsGiveTheAnswerAndTheTranslatedMask) {
  struct Case {
    uint32_t mask;
    bool administrator;
    int32_t answer;
    // The bits are renumbered, not copied: bit 12 becomes 0x8, and bit 21 sets three bits at once,
    // 0x70. Several source bits are joined, so bits 14 and 0 give 0x20 | 0x1 = 0x21.
    uint32_t translated;
  };
  const Case cases[] = {
      // Full administrator rights satisfy every mask.
      {0xFFFFFFFFu, true, 2, 0},
      {0, false, 2, 0},
      // Administrator rights required.
      {1u << 31, false, 0, 0},
      {1u << 30, false, 0, 0},
      {1u << 3, false, 0, 0},
      {1u << 4, false, 0, 0},
      {1u << 5, false, 0, 0},
      {1u << 15, false, 0, 0},
      {1u << 17, false, 0, 0},
      {1u << 18, false, 0, 0},
      {1u << 20, false, 0, 0},
      {(1u << 0) | (1u << 20), false, 0, 0},
      // Rights a per-user installation can do without.
      {1u << 0, false, 1, 0x1},
      {1u << 1, false, 1, 0x2},
      {1u << 2, false, 1, 0x4},
      {1u << 12, false, 1, 0x8},
      {1u << 13, false, 1, 0x10},
      {1u << 16, false, 1, 0x100},
      {1u << 19, false, 1, 0x40},
      {1u << 21, false, 1, 0x70},
      // Bit 14 is only traced.
      {1u << 14, false, 2, 0x20},
      {(1u << 14) | (1u << 0), false, 1, 0x21},
      // Bits without a meaning are ignored.
      {(1u << 6) | (1u << 11) | (1u << 29), false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mask 0x" << c.mask << " admin " << c.administrator);
    RightsAnswer rights = TestRequiredRights(c.mask, c.administrator);
    EXPECT_EQ(rights.answer, c.answer);
    EXPECT_EQ(rights.translated, c.translated);
  }
}

class AccessTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    // Symbol 424 holds the name of the user running the setup, which a108 compares with
    // InstalledBy or records there. The default here is bob without administrator rights.
    SetSymbolValue(Db(), 424, L"bob");
    S().Elevation = 0;
  }
  // Writes what the package asks for into the product's record. It is called before Load and a108,
  // which replaces the scope with the settled one.
  void Scope(int32_t scope, uint32_t rights) {
    Set(Product(), rec::inst::InstallScope, scope);
    Set(Product(), rec::inst::RequiredRights, rights);
  }
  int32_t InstallScope() const { return Get(Product(), rec::inst::InstallScope); }
  uint32_t PerUserMask() const { return Get(Product(), rec::inst::PerUserMask); }
};

// The first two cases get answer 0 from the rights test. The last two get answer 1, enough for a
// per-user installation, but scopes 4 and 5 do not accept that way out. The scope and the per-user
// mask must stay untouched by a refusal.
TEST_F(AccessTest, AdministratorRightsThatAreMissingRefuseTheRun) {
  struct Case {
    int32_t scope;
    uint32_t rights;
  };
  // Required outright, or needed for an installation that must be for all users.
  const Case cases[] = {{2, 1u << 31}, {1, 1u << 3}, {4, 1u << 0}, {5, 1u << 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scope " << c.scope << std::hex << " rights 0x" << c.rights);
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    S().QuietLevel = 1;
    S().FreshPackage = 1;
    Scope(c.scope, c.rights);
    Load();
    EXPECT_EQ(Run("a108"), kActionCancelled);
    EXPECT_EQ(S().ExitCode, 10u);
    EXPECT_EQ(InstallScope(), c.scope);
    EXPECT_EQ(PerUserMask(), 0u);
    UnbindRunHosts();
    // The next case uses the fixture's database again, so the state lets go of it before
    // FreeSetupState frees the state.
    S().Database = nullptr;
  }
  // The log runs on over all the cases, so these counts are totals: one 0007A002 per case, but a
  // single 0007A012 for the whole test.
  EXPECT_EQ(Traces("0007A002").size(), std::size(cases));
  EXPECT_EQ(Traces("0007A012").size(), 1u);
}

// Bit 0 gives answer 1, so scope 3 has to ask whether a per-user installation will do. A quiet run
// cannot ask, takes the answer as no and ends with exit code 10.
TEST_F(AccessTest, AskingForAPerUserInstallationIsAnsweredNoInAQuietRun) {
  Scope(3, 1u << 0);
  Load();
  EXPECT_EQ(Run("a108"), kActionCancelled);
  EXPECT_EQ(S().ExitCode, 10u);
  EXPECT_EQ(InstallScope(), 3);
  EXPECT_EQ(PerUserMask(), 0u);
  // The fields agree with the rights test for this mask: required rights 0x1, answer 1, translated
  // mask 0x1.
  EXPECT_EQ(Traces("00072030"), std::vector<std::string>{"0x00000001|1|0x00000001"});
}

// The product is already installed for alice alone, so bob without administrator rights is turned
// away with exit code 10.
TEST_F(AccessTest, AnInstalledPerUserCopyBelongsToItsInstaller) {
  S().FreshPackage = 0;
  Scope(1, 0);
  Set(Product(), rec::inst::InstalledBy, std::wstring(L"alice"));
  Load();
  EXPECT_EQ(Run("a108"), kActionCancelled);
  EXPECT_EQ(S().ExitCode, 10u);
  // The installer itself (in any case) and an administrator may run it.
  for (const wchar_t* user : {L"ALICE", L"bob"}) {
    SCOPED_TRACE(test::Utf8(user));
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    S().QuietLevel = 1;
    // Only bob is elevated, so ALICE has to pass by her name alone and bob by his rights alone.
    S().Elevation = std::wstring(user) == L"bob" ? 1 : 0;
    Scope(1, 0);
    SetSymbolValue(Db(), 424, TextView(user));
    Load();
    EXPECT_EQ(Run("a108"), kActionDone);
    EXPECT_EQ(S().ExitCode, 0u);
    // A later run by somebody else does not take the installation over: alice remains its
    // installer even after bob's run.
    EXPECT_EQ(Get(Product(), rec::inst::InstalledBy), L"alice");
    UnbindRunHosts();
    S().Database = nullptr;
  }
}

// Scope 2 shows the choice: with bit 0 and no elevation the rights test answers 1 and the scope
// becomes 1, while bit 14 alone answers 2 and it becomes 4. Elevation always gives answer 2, which
// is why scope 3 settles on 4 without a question.
TEST_F(AccessTest, TheScopeIsSettled) {
  struct Case {
    // -1 stands for no /a on the command line; 0 and 1 take the place of the package's scope
    // before it is settled.
    int32_t scopeOption;
    int32_t scope;
    uint32_t rights;
    uint32_t elevation;
    int32_t settled;
    // In these cases the mask is 0x7FFFFFFF exactly when the scope settles on 1, and 0 otherwise.
    uint32_t perUserMask;
  };
  const Case cases[] = {
      {-1, 0, 1u << 31, 0, 0, 0},           // no scope: nothing is tested
      {-1, 1, 0, 0, 1, 0x7FFFFFFF},         // per user by choice
      {-1, 1, 0, 1, 1, 0x7FFFFFFF},
      {-1, 2, 1u << 0, 0, 1, 0x7FFFFFFF},   // all users when the rights suffice, else per user
      {-1, 2, 1u << 14, 0, 4, 0},
      {-1, 3, 1u << 0, 1, 4, 0},            // an administrator is never asked
      {-1, 4, 1u << 0, 1, 4, 0},
      {-1, 6, 0, 0, 6, 0},
      {1, 4, 0, 1, 1, 0x7FFFFFFF},          // /a replaces the package's scope
      {0, 4, 1u << 31, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "/a " << c.scopeOption << " scope " << c.scope << " elevation "
                                    << c.elevation);
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    S().QuietLevel = 1;
    S().FreshPackage = 1;
    S().ScopeOption = c.scopeOption;
    S().Elevation = c.elevation;
    Scope(c.scope, c.rights);
    // The record is shared by the cases, so a mask left by an earlier per-user case would
    // otherwise still be there.
    Set(Product(), rec::inst::PerUserMask, 0u);
    Load();
    EXPECT_EQ(Run("a108"), kActionDone);
    EXPECT_EQ(S().ExitCode, 0u);
    EXPECT_EQ(InstallScope(), c.settled);
    EXPECT_EQ(PerUserMask(), c.perUserMask);
    // Symbol 523 carries the settled scope as text, so it must agree with the product's record.
    EXPECT_EQ(Value(523), std::to_wstring(c.settled));
    // A first installation records its installer.
    EXPECT_EQ(Get(Product(), rec::inst::InstalledBy), L"bob");
    // Earlier cases have left their traces in the same log, so only the last one belongs to this
    // case.
    std::vector<std::string> settled = Traces("00072001");
    ASSERT_FALSE(settled.empty());
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%d|", c.settled);
    // A find anchored at position 0 tests for a prefix. The bar in "1|" keeps a scope of 1 from
    // matching a longer number such as 10.
    EXPECT_EQ(settled.back().rfind(expected, 0), 0u) << settled.back();
    EXPECT_NE(settled.back().find("|bob"), std::string::npos) << settled.back();
    UnbindRunHosts();
    S().Database = nullptr;
  }
}

}  // namespace
}  // namespace vel
