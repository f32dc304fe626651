// a137 and a105: the option selection of the run from the defaults, the
// remembered states and the command line, and the planning from it.
#include <gtest/gtest.h>

#include "engine/component_records.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

// Builds components whose condition decides between two states, runs a137 to compute their
// selections and a105 to plan from them. Every component starts with selection 4, which no
// expectation names, so a result of 3 or 2 shows that a137 replaced the old value. a105 needs the
// selections in place and therefore runs second.
class SelectionsTest : public test::ProcessActionTest {
 protected:
  Record* Component(const std::wstring& name, const std::wstring& condition) {
    Record* component = Add(rec::cmp9::kTag);
    Set(*component, rec::cmp9::Name, name);
    Set(*component, rec::cmp9::Condition, condition);
    Set(*component, rec::cmp9::CpuMask, 0x101u);
    Set(*component, rec::cmp9::PlatformMask, 0x100u);
    Set(*component, rec::cmp9::StateIfTrue, 3);
    Set(*component, rec::cmp9::StateIfFalse, 2);
    Set(*component, rec::cmp9::Selection, 4);
    Mutable(Product(), rec::inst::Components).push_back(component->id);
    return component;
  }
  static int32_t Selection(const Record& component) { return Get(component, rec::cmp9::Selection); }
};

TEST_F(SelectionsTest, DefaultsThenTheCommandLine) {
  Record* docs = Component(L"Docs", L"");
  Record* tools = Component(L"Tools", L"1 = 2");
  Record* extras = Component(L"Extras", L"");
  S().ArgVector.Add(L"Setup.exe");
  // Extras has an empty condition, which counts as true, so it would end at 3 like Docs; this
  // argument takes it to 2.
  S().ArgVector.Add(L"$Extras=3");
  S().ActiveCpu = 0x100;
  S().SupportedCpus = 0x100;
  Load();
  EXPECT_EQ(Run("a137"), kActionDone);
  EXPECT_EQ(Selection(*docs), 3);
  EXPECT_EQ(Selection(*tools), 2);
  EXPECT_EQ(Selection(*extras), 2);
  EXPECT_EQ(Run("a105"), kActionDone);
  EXPECT_EQ(ComponentRunAction(*docs), kComponentInstall);
  EXPECT_NE(ComponentRunAction(*tools), kComponentInstall);
}

}  // namespace
}  // namespace vel
