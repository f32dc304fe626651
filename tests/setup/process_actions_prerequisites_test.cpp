// The prerequisites (a143, a144) and the add-on removal (a102) against a
// database built in the test: the rights check that refuses with exit code
// 10, the prerequisites that apply, one that asks for a restart in a quiet
// run (which declines it), and one whose sequence fails.
#include <gtest/gtest.h>

#include "setup/run_state.h"
#include "tests/external/beside_tests.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

class PrerequisiteTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    S().ActiveCpu = 0x100;
    S().SupportedCpus = 0x100;
    S().RunPhase = 1;  // the run has begun: the mirrored variables count
    list_ = Add(rec::pres::kTag);
  }
  void ClearList() { Set(*list_, rec::pres::Prerequisites, std::vector<uint64_t>{}); }

  // A prerequisite with the actions; it applies unless the condition says otherwise.
  Record* Prerequisite(const wchar_t* name, uint32_t flags, std::vector<uint64_t> actions,
                       const wchar_t* condition = L"") {
    Record* p = Add(rec::preh::kTag);
    Set(*p, rec::aseq::Name, std::wstring(name));
    Set(*p, rec::aseq::Actions, std::move(actions));
    Set(*p, rec::preh::PrereqFlags, flags);
    Set(*p, rec::preh::CpuMask, 0xFFFFFFFFu);
    Set(*p, rec::preh::PlatformMask, 0xFFFFFFFFu);
    Set(*p, rec::preh::Condition, std::wstring(condition));
    std::vector<uint64_t> ids = Get(*list_, rec::pres::Prerequisites);
    ids.push_back(p->id);
    Set(*list_, rec::pres::Prerequisites, std::move(ids));
    return p;
  }
  // An action that sets the variable, as a prerequisite's restart check does.
  uint64_t SetVariable(const wchar_t* name, const wchar_t* value) {
    Record* a = Add(rec::a213::kTag);
    Set(*a, rec::a000::CpuMask, 0xFFFFFFFFu);
    Set(*a, rec::a000::PlatformMask, 0xFFFFFFFFu);
    Set(*a, rec::a213::SymbolName, std::wstring(name));
    Set(*a, rec::a213::Value, LocalizedText{std::wstring(value), {}});
    return a->id;
  }

 private:
  Record* list_ = nullptr;
};

TEST_F(PrerequisiteTest, APrerequisiteThatNeedsMissingRightsRefusesTheInstallationWithExitCode10) {
  struct Case {
    uint32_t flags;
    const wchar_t* condition;
    uint32_t elevation;
    int32_t result;
  };
  const Case cases[] = {
      {kPrereqNeedsAdmin, L"", 0, kActionCancelled},
      {kPrereqNeedsAdmin, L"", 1, kActionDone},        // the rights are there
      {kPrereqNeedsAdmin, L"1 = 0", 0, kActionDone},   // it does not apply
      {0, L"", 0, kActionDone},                        // it needs no rights
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " elevation " << c.elevation);
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    S().QuietLevel = 1;
    S().ActiveCpu = S().SupportedCpus = 0x100;
    S().Elevation = c.elevation;
    S().RunPhase = 1;
    ClearList();
    Prerequisite(L"Runtime", c.flags, {}, c.condition);
    Load();
    EXPECT_EQ(Run("a143"), c.result);
    EXPECT_EQ(S().ExitCode, c.result == kActionDone ? 0u : 10u);
    UnbindRunHosts();
    S().Database = nullptr;
  }
}

TEST_F(PrerequisiteTest, ARestartThatAQuietRunDeclinesLetsTheInstallationGoOn) {
  Prerequisite(L"Skipped", 0, {SetVariable(L"Marker", L"wrong")}, L"1 = 0");
  Prerequisite(L"Runtime", 0, {SetVariable(L"VlsRebootRequired", L"1")});
  Symbol(L"Marker", L"");
  Load();
  EXPECT_EQ(Run("a144"), kActionDone);
  EXPECT_EQ(Traces("0007205A"), std::vector<std::string>{"Skipped"});
  EXPECT_EQ(Traces("0007205B"), std::vector<std::string>{"Runtime"});
  EXPECT_EQ(Traces("0007A031"), std::vector<std::string>{"Runtime|1"});
  EXPECT_EQ(Value(507), L"0");  // Cancel, the quiet answer: no restart is needed
  EXPECT_EQ(CurrentRebootNeeded(), 0u);
  EXPECT_EQ(S().ExitCode, 0u);
}

TEST_F(PrerequisiteTest, AFailingPrerequisiteStopsTheOthersAndGivesItsResult) {
  Record* dangling = Add(rec::a002::kTag);
  Set(*dangling, rec::a000::CpuMask, 0xFFFFFFFFu);
  Set(*dangling, rec::a000::PlatformMask, 0xFFFFFFFFu);
  Set(*dangling, rec::a002::Target, uint64_t{0x1234});
  Prerequisite(L"Broken", 0, {dangling->id});
  Prerequisite(L"Later", 0, {SetVariable(L"Marker", L"ran")});
  Symbol(L"Marker", L"");
  Load();
  const int32_t result = Run("a144");
  EXPECT_NE(result, kActionDone);
  EXPECT_EQ(Traces("0007A030"), std::vector<std::string>{"Broken|" + std::to_string(result)});
  EXPECT_EQ(Traces("0007205B"), std::vector<std::string>{"Broken"});
  EXPECT_EQ(ExpandedSymbol(Db(), L"Marker"), L"");
}

// The probe program built beside the tests stands in for an add-on's setup.
std::wstring Probe(const std::wstring& steps) {
  return L"\"" + testing::BesideTests(L"probe_program.exe") + L"\" " + steps;
}

void WriteString(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

TEST_F(PrerequisiteTest, TheRegisteredAddOnsAreRemovedOrRepairedThroughTheirOwnEntries) {
  // A product for the current user: its key and its add-on's entry under HKEY_CURRENT_USER.
  const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
  const std::wstring productKey = L"Software\\VelAddOnTest-" + suffix;
  const std::wstring addOn = L"VelAddOnTestEntry-" + suffix;
  const std::wstring entry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + addOn;
  Set(Product(), rec::inst::InstallScope, 1);
  ASSERT_NE(CreateSymbol(Db(), 411, L"UninstallRegPath", L"HKEY_CURRENT_USER\\" + productKey), nullptr);
  ASSERT_NE(CreateSymbol(Db(), 456, L"LastExitCode", L""), nullptr);
  WriteString(productKey + L"\\AddOns", L"Extra", addOn);
  const std::wstring removed = Scratch().path() + L"\\removed.txt";
  const std::wstring repaired = Scratch().path() + L"\\repaired.txt";
  WriteString(entry, L"QuietUninstallString", Probe(L"write " + removed + L" x exit 0"));
  DWORD own = 7000;
  RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"VelVersion", REG_DWORD, &own, sizeof(own));
  Load();

  EXPECT_EQ(Run("a102"), kActionDone);
  EXPECT_EQ(Traces("0007402E"), std::vector<std::string>{test::Utf8(addOn)});
  EXPECT_NE(GetFileAttributesW(removed.c_str()), INVALID_FILE_ATTRIBUTES);
  // The add-on's own setup, without a question and without "/u".
  ASSERT_EQ(Traces("0007402C").size(), 1u);
  EXPECT_NE(Traces("0007402C")[0].find("exit 0 /remove /q"), std::string::npos) << Traces("0007402C")[0];
  EXPECT_EQ(Traces("0007402C")[0].find("/u"), std::string::npos);

  WriteString(entry, L"QuietUninstallString", Probe(L"write " + repaired + L" x exit 0 /remove"));
  EXPECT_EQ(Run("a145"), kActionDone);
  EXPECT_NE(GetFileAttributesW(repaired.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(Traces("0007404A").size(), 1u);
  EXPECT_NE(Traces("0007404A")[0].find("exit 0 /repair /q"), std::string::npos) << Traces("0007404A")[0];

  RegDeleteTreeW(HKEY_CURRENT_USER, productKey.c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, entry.c_str());
}

TEST_F(PrerequisiteTest, WithoutAddOnsTheirRemovalAndRepairDoNothing) {
  Load();
  EXPECT_EQ(Run("a102"), kActionDone);
  EXPECT_EQ(Run("a145"), kActionDone);
  EXPECT_TRUE(Traces("0007402E").empty());
  EXPECT_TRUE(Traces("00074049").empty());
}

}  // namespace
}  // namespace vel
