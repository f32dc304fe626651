// a104: per-user redirection of the folder variables, the registry root of
// product-wide registrations and the cached setup program's path.
#include <gtest/gtest.h>

#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

using test::Utf8;

// Runs a104 with the folder variables at known machine paths and checks which of them move below
// the user's folder, where the cached setup program ends up and whether the registry root for all
// users becomes the current user's. The outcome depends on InstallScope, PerUserMask and
// FreshPackage, so each test sets those it needs before it runs the action.
class FoldersTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    const test::NumberedSymbol folders[] = {{102, L"ProgramFilesFolder"}, {116, L"ProgramFiles64Folder"},
                                            {120, L"ProgramFilesXFolder"}, {100, L"CommonFilesFolder"},
                                            {207, L"LocalAppDataFolder"},  {418, L"VelFolder"},
                                            {204, L"DesktopFolder"},       {304, L"CommonDesktopFolder"}};
    for (const test::NumberedSymbol& folder : folders)
      ASSERT_NE(CreateSymbol(Db(), folder.number, folder.name, L"C:\\Machine"), nullptr);
    // These replace the common C:\\Machine value from the loop. 409 refers to 418 by name, so the
    // cached setup path follows VelFolder: it starts as
    // C:\\Machine\\Installer\\{PRODUCT}\\Setup.exe and changes only if 418 is redirected.
    SetSymbolValue(Db(), 207, L"C:\\users\\bob\\Local");
    SetSymbolValue(Db(), 409, L"<VelFolder>\\{PRODUCT}");
    SetSymbolValue(Db(), 418, L"C:\\Machine\\Installer");
  }
  // A callback that was not bound counts as false, so the tests can ask without checking for it
  // first.
  bool AllUsersIsCurrentUser() const { return Host().allUsersIsCurrentUser && Host().allUsersIsCurrentUser(); }
};

TEST_F(FoldersTest, AFreshPerUserInstallationMovesProgramsBelowTheUsersFolder) {
  Set(Product(), rec::inst::InstallScope, 1);
  Set(Product(), rec::inst::PerUserMask, 0x7FFFFFFFu);
  Load();
  EXPECT_EQ(Run("a104"), kActionDone);
  EXPECT_EQ(ExpandedSymbol(Db(), 102), L"C:\\users\\bob\\Local\\Programs32");
  EXPECT_EQ(ExpandedSymbol(Db(), 120), L"C:\\users\\bob\\Local\\Programs");
  EXPECT_EQ(ExpandedSymbol(Db(), 100), L"C:\\users\\bob\\Local\\Common32");
  // Read unexpanded, because the point is that the common desktop now refers to the user's desktop
  // variable.
  EXPECT_EQ(Value(304), L"<DesktopFolder>");
  EXPECT_EQ(S().CachedSetupPath, L"C:\\users\\bob\\Local\\Installer\\{PRODUCT}\\Setup.exe");
  EXPECT_TRUE(AllUsersIsCurrentUser());
  EXPECT_EQ(Traces("0007201B"), std::vector<std::string>{"0x7FFFFFFF"});
  // Every variable is traced again with its new value.
  bool traced = false;
  for (const std::string& line : Traces("00070000"))
    traced |= line == "ProgramFilesFolder|<LocalAppDataFolder>\\Programs32";
  EXPECT_TRUE(traced);
}

TEST_F(FoldersTest, OnlyTheMaskedKindsMove) {
  // Only bit 1 is set: CommonFilesFolder moves, while ProgramFilesFolder and VelFolder stay, and
  // with VelFolder the cached setup path.
  Set(Product(), rec::inst::PerUserMask, 0x2u);
  Load();
  EXPECT_EQ(Run("a104"), kActionDone);
  EXPECT_EQ(ExpandedSymbol(Db(), 102), L"C:\\Machine");
  EXPECT_EQ(ExpandedSymbol(Db(), 100), L"C:\\users\\bob\\Local\\Common32");
  EXPECT_EQ(S().CachedSetupPath, L"C:\\Machine\\Installer\\{PRODUCT}\\Setup.exe");
  EXPECT_FALSE(AllUsersIsCurrentUser());
}

TEST_F(FoldersTest, AnInstalledCopyKeepsItsFoldersButNotItsRegistryRoot) {
  // Without a fresh package no folder is redirected and 0007201B is not traced, but mask 0x20
  // still switches the registry root to the current user.
  S().FreshPackage = 0;
  Set(Product(), rec::inst::PerUserMask, 0x20u);
  Load();
  EXPECT_EQ(Run("a104"), kActionDone);
  EXPECT_EQ(ExpandedSymbol(Db(), 102), L"C:\\Machine");
  EXPECT_TRUE(Traces("0007201B").empty());
  EXPECT_TRUE(AllUsersIsCurrentUser());
}

TEST_F(FoldersTest, AnInstallationForAllUsersChangesNothing) {
  Set(Product(), rec::inst::InstallScope, 4);
  Load();
  EXPECT_EQ(Run("a104"), kActionDone);
  EXPECT_EQ(ExpandedSymbol(Db(), 102), L"C:\\Machine");
  EXPECT_FALSE(AllUsersIsCurrentUser());
  EXPECT_EQ(S().CachedSetupPath, L"C:\\Machine\\Installer\\{PRODUCT}\\Setup.exe");
}

}  // namespace
}  // namespace vel
