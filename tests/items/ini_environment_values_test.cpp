// The value model of INI values and environment variables: the capture of the
// previous and pre-install texts, the direction, first-use localization.
#include "items/ini_environment_values.h"

#include <gtest/gtest.h>

#include "tests/items/ini_environment_fixture.h"

namespace vel::testing {
namespace {

// GoogleTest takes ownership of the environment and runs its SetUp before the first test. The
// variable exists only so that the registration happens during static initialization, ahead of
// RUN_ALL_TESTS.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new IniEnvironmentEnvironment);

class SysValueModel : public IniEnvironmentTest {};

// The same item passes through CaptureAndDecide twice, first with an installing context and then
// with a removing one. The requested code 5 is positive, so only the first context may take the
// item.
TEST_F(SysValueModel, CapturesPreviousAndPreInstallTextOnceAndDecidesByDirection) {
  Record* item = AddValue(rec::evar::kTag, L"N", L"v", 5, -4);
  Record* action = AddAction(rec::a123::kTag);
  sysvalue::SysContext context;
  context.action = action;
  sysvalue::PrepareSysItem(db(), *item, context);
  context.current = L"first";
  EXPECT_TRUE(sysvalue::CaptureAndDecide(context, *item));
  EXPECT_TRUE(context.changed);
  EXPECT_EQ(context.newText, L"v");
  EXPECT_EQ(sysvalue::SysFields(*item).PreviousValue, L"first");
  EXPECT_EQ(Get(*item, rec::sysx::PreInstallValue), L"first");
  EXPECT_NE(Get(*item, rec::sysx::SysFlags) & sysvalue::kSysPreInstallSaved, 0u);
  // Taking the item also noted it in the action's changed list. The refused second call below must
  // leave that count at 1.
  ASSERT_EQ(ChangedItems(*action).Count(), 1u);

  // A later run keeps the first pre-install text; a removing context does not
  // take an installing item.
  sysvalue::SysContext removing;
  removing.installing = false;
  removing.action = action;
  removing.current = L"second";
  EXPECT_FALSE(sysvalue::CaptureAndDecide(removing, *item));
  EXPECT_FALSE(removing.changed);
  // The capture comes before the decision: even a refused item gets the text found now as its
  // PreviousValue, while PreInstallValue is written only while kSysPreInstallSaved is not yet set.
  EXPECT_EQ(sysvalue::SysFields(*item).PreviousValue, L"second");
  EXPECT_EQ(Get(*item, rec::sysx::PreInstallValue), L"first");
  EXPECT_EQ(ChangedItems(*action).Count(), 1u);
}

TEST_F(SysValueModel, NewTextsAreCutToTheContextHalf) {
  // 5000 characters is more than kSysTextChars, so both the expanded value and the text to be
  // written must come out at exactly that length.
  Record* item = AddValue(rec::evar::kTag, L"N", std::wstring(5000, L'x'), 5);
  sysvalue::SysContext context;
  sysvalue::PrepareSysItem(db(), *item, context);
  EXPECT_EQ(sysvalue::SysFields(*item).ExpandedValue.size(), sysvalue::kSysTextChars);
  ASSERT_TRUE(sysvalue::CaptureAndDecide(context, *item));
  EXPECT_EQ(context.newText.size(), sysvalue::kSysTextChars);
}

TEST_F(SysValueModel, FirstUseLocalizesAndExpandsTheNameOnceAndTheValueEveryTime) {
  Host().uiLanguage = [] { return static_cast<LANGID>(0x0407); };
  Record* item = AddValue(rec::evar::kTag, L"<%VELTEST_NAME_SOURCE>", L"<%VELTEST_VALUE_SOURCE>", 5);
  // The entry matches the UI language 0x0407 set above, so its text replaces the default one and
  // is then expanded, giving "one_de". The entries are emptied, and with no markup left in the
  // name a second call has nothing to expand.
  Mutable(*item, rec::sysx::ItemName).entries.push_back({0x0407, L"<%VELTEST_NAME_SOURCE>_de"});
  SetEnvironmentVariableW(L"VELTEST_NAME_SOURCE", L"one");
  SetEnvironmentVariableW(L"VELTEST_VALUE_SOURCE", L"a");
  sysvalue::SysContext context;
  sysvalue::PrepareSysItem(db(), *item, context);
  EXPECT_EQ(Get(*item, rec::sysx::ItemName).defaultText, L"one_de");
  EXPECT_TRUE(Get(*item, rec::sysx::ItemName).entries.empty());
  EXPECT_EQ(sysvalue::SysFields(*item).ExpandedValue, L"a");

  // Changing both variables separates the two rules: the name must stay "one_de", while
  // ExpandedValue is made afresh from the item's value text and becomes "b".
  SetEnvironmentVariableW(L"VELTEST_NAME_SOURCE", L"two");
  SetEnvironmentVariableW(L"VELTEST_VALUE_SOURCE", L"b");
  sysvalue::PrepareSysItem(db(), *item, context);
  EXPECT_EQ(Get(*item, rec::sysx::ItemName).defaultText, L"one_de");
  EXPECT_EQ(sysvalue::SysFields(*item).ExpandedValue, L"b");
  // Environment variables belong to the whole process, so they are deleted here to keep them from
  // reaching later tests.
  SetEnvironmentVariableW(L"VELTEST_NAME_SOURCE", nullptr);
  SetEnvironmentVariableW(L"VELTEST_VALUE_SOURCE", nullptr);
}

}  // namespace
}  // namespace vel::testing
