// The process actions with the tests' extension library loaded: its refusals
// at the requirements check (event 3), the folder check (event 11) and the
// start of a removal (event 28), with /f where it counts, and the answers
// that refuse nothing.
#include <gtest/gtest.h>

#include "external/extension_library.h"
#include "tests/external/beside_tests.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

std::wstring TestExtension() { return testing::BesideTests(L"test_extension.dll"); }

class ExtensionVetoTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    SetSymbolValue(Db(), 426, L"INSTALLDIR");
    ASSERT_NE(Symbol(L"INSTALLDIR", Scratch() / L"Program"), nullptr);
    SetSymbolValue(Db(), 409, TextView(Scratch() / L"Cache"));
    // Requirements every machine meets.
    Record* reqs = Add(rec::reqs::kTag);
    Set(*reqs, rec::reqs::CpuMask, 0xFFFFFFFFu);
    Set(*reqs, rec::reqs::PlatformMask, 0xFFFFFFFFu);
    S().ActiveCpu = S().SupportedCpus = 0x100;
    CurrentSizeTotals().FreeSpace = 1000;
    Load();
  }
  void TearDown() override {
    ReleaseExtension();
    SetEnvironmentVariableW(L"VEL_EXT_ACTIONS", nullptr);
    ProcessActionTest::TearDown();
  }
  void Answers(const wchar_t* actions) {
    SetEnvironmentVariableW(L"VEL_EXT_ACTIONS", actions);
    ASSERT_EQ(LoadExtension(Db(), TestExtension()), 0u);
  }
};

TEST_F(ExtensionVetoTest, ARefusalEndsTheCheckUnlessForced) {
  struct Case {
    char action[5];
    const wchar_t* answers;
    uint32_t mode;
    const char* trace;
    uint32_t exitCode;
    bool forceable;
  } cases[] = {
      {"a109", L"3:answer=2", kModeInstall, "0007A004", 11, true},
      {"a110", L"11:answer=2", kModeInstall, "0007A04F", 18, true},
      {"a100", L"28:answer=2", kModeRemove, "0007A011", 18, false},
  };
  for (const Case& c : cases) {
    for (const bool forced : {false, true}) {
      if (forced && !c.forceable) continue;
      SCOPED_TRACE(std::string(c.action) + (forced ? " /f" : ""));
      S().ExitCode = 0;
      S().InstallStatus = 0;
      S().ForceInstall = forced ? 1 : 0;
      S().SetupMode = c.mode;
      S().FreshPackage = c.mode == kModeInstall ? 1 : 0;
      Publish();
      Answers(c.answers);
      const size_t before = Traces(c.trace).size();
      EXPECT_EQ(Run(c.action), forced ? kActionDone : kActionCancelled);
      EXPECT_EQ(Traces(c.trace).size(), before + 1);
      EXPECT_EQ(S().ExitCode, forced ? 0u : c.exitCode);
      ReleaseExtension();
    }
  }
  // A requirements refusal shows no message: the library has said why.
  EXPECT_TRUE(Traces("0007A003").empty());
}

TEST_F(ExtensionVetoTest, AnswersOtherThanTwoRefuseNothing) {
  Answers(L"3:false=2;11:answer=3;28:answer=1");
  EXPECT_EQ(Run("a109"), kActionDone);
  EXPECT_EQ(Run("a110"), kActionDone);
  S().SetupMode = kModeRemove;
  S().FreshPackage = 0;
  Publish();
  EXPECT_EQ(Run("a100"), kActionDone);
  EXPECT_EQ(S().ExitCode, 0u);
}

}  // namespace
}  // namespace vel
