// Planning: requested actions from the selection, the size totals and their
// symbols, and the commit of the selection.
#include "engine/component_plan.h"

#include <gtest/gtest.h>

#include "engine/component_tree.h"
#include "engine/selection_state.h"
#include "engine_fixture.h"

namespace vel::testing {
namespace {

// Runs during static initialization, since an environment has to be registered before
// RUN_ALL_TESTS. GoogleTest takes ownership of the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Fixture for planning over a small component tree. A planning test adds its records below
// product_, calls Index() and then PlanComponents(), and reads the results from the component
// links, from totals_ and from the symbols.
class Plan : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    product_ = Product();
    // The symbols the planning publishes.
    Symbol(L"ExtraSize", L"", 401);
    // The tests read this symbol and the three below back by number after planning. ExtraSize,
    // 401, goes the other way: tests set it as an input to the install total.
    Symbol(L"PrimaryVolumeSpaceRemaining", L"", 429);
    Symbol(L"PrimaryVolumeSpaceRequired", L"", 430);
    Symbol(L"VlsInstallSize", L"", 520);
    Symbol(L"VlsRemoveSize", L"", 521);
  }
  // For installed, 1 means present on the machine and 2 not present; the default therefore
  // describes a component that no plan has to remove.
  Record* Sized(const std::wstring& name, int32_t selection, uint64_t size1, uint64_t size2, int32_t installed = 2) {
    Record* c = Component(name, selection);
    Set(*c, rec::cmp9::Size1, size1);
    Set(*c, rec::cmp9::Size2, size2);
    Set(*c, rec::cmp9::ComponentInstalled, installed);
    return c;
  }
  // Owners are component record ids. An empty list makes a file without component, whose size goes
  // straight into the totals.
  Record* File(uint64_t size, std::vector<uint64_t> owners) {
    Record* file = Add(rec::file::kTag);
    Set(*file, rec::file::ByteSize, size);
    Set(*file, rec::file::ComponentRefs, std::move(owners));
    return file;
  }
  static const ComponentRuntime& Links(Record* c) { return ComponentLinks(*c); }
  Record* product_ = nullptr;
};

TEST_F(Plan, AComponentIsInstalledOnlyWhenItAndAllItsAncestorsAreSelected) {
  struct Case {
    int32_t parentSelection, childSelection, childInstalled;
    int32_t parentAction, childAction;
  };
  // Selections 3 and 4 count as selected; 0, 1 and 2 do not. Row {2, 3, 1}: the child is selected
  // but its parent is not, so it may not be installed, and since it is present it is removed. The
  // same row with installed 2 has nothing to remove and gives no action.
  const Case cases[] = {
      {3, 3, 2, kComponentInstall, kComponentInstall},
      {4, 3, 2, kComponentInstall, kComponentInstall},
      {3, 4, 1, kComponentInstall, kComponentInstall},
      {2, 3, 2, kComponentNoAction, kComponentNoAction},  // selected child of a deselected parent
      {2, 3, 1, kComponentNoAction, kComponentRemove},
      {1, 4, 1, kComponentNoAction, kComponentRemove},
      {3, 2, 1, kComponentInstall, kComponentRemove},
      {3, 0, 2, kComponentInstall, kComponentNoAction},
  };
  for (const Case& c : cases) {
    // Each row needs an empty database, or the trees of earlier rows would be planned along with
    // it. The product has to be made anew, because the old pointer belongs to the database just
    // replaced.
    db_ = CreateDatabase();
    product_ = Product();
    Record* parent = Sized(L"Parent", c.parentSelection, 0, 0);
    Record* child = Sized(L"Child", c.childSelection, 0, 0, c.childInstalled);
    // Selected and not installed, so its action depends on its ancestors alone: install if both
    // are selected, otherwise nothing.
    Record* grandchild = Sized(L"Grandchild", 3, 0, 0);
    AddTop(*product_, *parent);
    AddChild(*parent, *child);
    AddChild(*child, *grandchild);
    Index();
    PlanComponents(db());
    EXPECT_EQ(Links(parent).EffectiveAction, c.parentAction) << c.parentSelection << "/" << c.childSelection;
    EXPECT_EQ(Links(child).EffectiveAction, c.childAction) << c.parentSelection << "/" << c.childSelection;
    bool chainSelected = IsSelectedState(c.parentSelection) && IsSelectedState(c.childSelection);
    EXPECT_EQ(Links(grandchild).EffectiveAction, chainSelected ? kComponentInstall : kComponentNoAction);
    // RunAction says "not installed" (2) for everything that is not installed this run.
    EXPECT_EQ(Links(child).RunAction, c.childAction == kComponentInstall ? kComponentInstall : kComponentRemove);
  }
}

TEST_F(Plan, TotalsAddTheSubTreesAndTheFilesWithoutComponent) {
  Record* app = Sized(L"App", 3, 100, 20);
  Record* plugin = Sized(L"Plugin", 3, 1000, 1);
  Record* old = Sized(L"Old", 2, 50000, 5, 1);     // installed, now deselected: removed
  Record* skipped = Sized(L"Skipped", 2, 7, 0);   // not installed, not selected
  AddTop(*product_, *app);
  AddTop(*product_, *skipped);
  AddChild(*app, *plugin);
  AddChild(*app, *old);
  File(300000, {});
  File(999, {app->id});  // belongs to a component: counted in its sizes, not again
  Symbol(L"ExtraSizeValue", L"0x10");
  // The size is given indirectly: the reference resolves to "0x10", which is read as hexadecimal
  // and adds 16 bytes.
  SetSymbolValue(db(), 401, L"<ExtraSizeValue>");
  totals_.FreeSpace = 400000;
  Index();
  PlanComponents(db());
  EXPECT_EQ(Links(plugin).InstallBytes, 1001u);
  // App's own 100 + 20 plus Plugin's 1001 makes 1121. Old adds nothing here, because it is being
  // removed.
  EXPECT_EQ(Links(app).InstallBytes, 120u + 1001u);
  // App itself is installed; the 50005 bytes come up from its child Old, so one component can
  // carry both kinds of total.
  EXPECT_EQ(Links(app).RemoveBytes, 50005u);
  EXPECT_EQ(Links(old).RemoveBytes, 50005u);
  EXPECT_EQ(Links(skipped).InstallBytes + Links(skipped).RemoveBytes, 0u);
  // Own and child sizes 1121, extra size 16 and the unowned file 300000 make 301137. The 999-byte
  // file is missing because App owns it.
  EXPECT_EQ(totals_.InstallTotal, 120u + 1001u + 16u + 300000u);
  EXPECT_EQ(totals_.RemoveTotal, 50005u);
  // Adds Size1 of all four components whatever their selection, 51107 in all; Size2 and the files
  // stay out.
  EXPECT_EQ(totals_.Size1Total, 100u + 1000u + 50000u + 7u);
  EXPECT_EQ(SymbolText(520), L"301137");
  EXPECT_EQ(SymbolText(430), L"301137");
  EXPECT_EQ(SymbolText(521), L"50005");
  // 400000 - 301137 = 98863. The 50005 bytes to be removed are not credited as free space.
  EXPECT_EQ(SymbolText(429), std::to_wstring(400000 - 301137));
  // Children first, in display order.
  EXPECT_EQ(Lines(0x72025),
            (std::vector<std::string>{"Plugin|1|1001|0", "Old|2|0|50005", "App|1|1121|50005", "Skipped|0|0|0"}));
  EXPECT_EQ(Lines(0x72024).at(1), "Old|2|0|1|2|2");

  // Planning again starts from zero; less free space than needed leaves 0 remaining.
  totals_.FreeSpace = 1000;
  PlanComponents(db());
  // The same total as before, not twice that: a plan does not add to the previous one.
  EXPECT_EQ(totals_.InstallTotal, 301137u);
  EXPECT_EQ(SymbolText(429), L"0");
}

TEST_F(Plan, FilesWithoutComponentCountByMode) {
  struct Case {
    uint32_t mode;
    uint64_t install, remove;
  };
  // Modes 1, 4 and 5 count the file as installed, mode 2 as removed, 3 and 0 not at all. The rows
  // share one database, so the 0 expected for install in mode 2, right after 5000 in mode 1, also
  // shows that the totals restart.
  const Case cases[] = {{1, 5000, 0}, {2, 0, 5000}, {3, 0, 0}, {4, 5000, 0}, {5, 5000, 0}, {0, 0, 0}};
  File(5000, {});
  Index();
  for (const Case& c : cases) {
    mode_ = c.mode;
    PlanComponents(db());
    EXPECT_EQ(totals_.InstallTotal, c.install) << c.mode;
    EXPECT_EQ(totals_.RemoveTotal, c.remove) << c.mode;
  }
}

TEST_F(Plan, RemoveModeDeselectsEverythingAndRemovesWhatIsInstalled) {
  Record* app = Sized(L"App", 4, 10, 0, 1);
  Record* docs = Sized(L"Docs", 3, 20, 0, 2);
  Record* help = Sized(L"Help", 3, 30, 0, 1);
  AddTop(*product_, *app);
  AddTop(*product_, *docs);
  AddChild(*docs, *help);
  SetSymbolValue(db(), 401, L"777");  // ExtraSize does not count in a removal
  Index();
  mode_ = 2;
  PlanComponents(db());
  // The plan overwrites the selections themselves: 4 and 3 have all become 2.
  for (Record* c : {app, docs, help}) EXPECT_EQ(EngineTest::Selection(*c), 2);
  EXPECT_EQ(Links(app).EffectiveAction, kComponentRemove);
  EXPECT_EQ(Links(docs).EffectiveAction, kComponentNoAction);
  // Help is removed although its parent Docs is not installed and has no action; removal does not
  // depend on the parent.
  EXPECT_EQ(Links(help).EffectiveAction, kComponentRemove);
  EXPECT_EQ(totals_.InstallTotal, 0u);
  // App's 10 and Help's 30. Docs' 20 is left out, since it was never installed.
  EXPECT_EQ(totals_.RemoveTotal, 40u);
}

TEST_F(Plan, TheEngineKeepsItsOwnTotalsWhenTheSetupCoreBindsNone) {
  // Unbinds the caller's totals, so planning has to write to a structure of the engine's own,
  // which CurrentSizeTotals() then returns.
  CurrentProductHost().totals = nullptr;
  Record* app = Sized(L"App", 3, 64, 0);
  AddTop(*product_, *app);
  Index();
  PlanComponents(db());
  EXPECT_EQ(CurrentSizeTotals().InstallTotal, 64u);
  // The fixture's structure stays at zero, which shows that the plan did not reach it by another
  // way.
  EXPECT_EQ(totals_.InstallTotal, 0u);
}

TEST_F(Plan, CommitMakesTheRunsSelectionTheInstalledState) {
  Record* kept = Sized(L"Kept", 3, 0, 0, 2);
  Record* dropped = Sized(L"Dropped", 2, 0, 0, 1);
  AddTop(*product_, *kept);
  AddTop(*product_, *dropped);
  Index();
  PlanComponents(db());
  // Runs after the plan and writes its outcome into the records: Kept goes from 2 to 1 with
  // StateIfFalse 3, Dropped from 1 to 2 with StateIfFalse 2.
  CommitComponentSelection(db());
  EXPECT_EQ(Get(*kept, rec::cmp9::ComponentInstalled), 1);
  EXPECT_EQ(Get(*kept, rec::cmp9::StateIfFalse), 3);
  EXPECT_EQ(Get(*dropped, rec::cmp9::ComponentInstalled), 2);
  EXPECT_EQ(Get(*dropped, rec::cmp9::StateIfFalse), 2);
  // A later default state without condition result false keeps the installed choice.
  Set(*kept, rec::cmp9::Condition, std::wstring(L"0"));
  // The condition "0" is false, so the default comes from StateIfFalse, where the commit stored 3.
  EXPECT_EQ(ComponentDefaultState(db(), *kept), 3);
}

TEST_F(Plan, FolderChangeableNeedsBothFlagsAFolderAndNoInstallation) {
  struct Case {
    uint32_t flags;
    int32_t installed;
    const wchar_t* folder;
    bool expected;
  };
  // Installed 2 and 0 both pass as not installed; just 1 blocks the change. The folder may be a
  // symbol reference or plain text, as long as it is not empty. The last two rows drop one flag
  // each, to show that neither is enough alone.
  const Case cases[] = {
      {kComponentFolderChangeable | kComponentUserOption, 2, L"<PRIMARYFOLDER>", true},
      {kComponentFolderChangeable | kComponentUserOption, 0, L"x", true},
      {kComponentFolderChangeable | kComponentUserOption, 1, L"<PRIMARYFOLDER>", false},
      {kComponentFolderChangeable | kComponentUserOption, 2, L"", false},
      {kComponentFolderChangeable, 2, L"x", false},
      {kComponentUserOption, 2, L"x", false},
  };
  for (const Case& c : cases) {
    // The component is not put into the tree, indexed or planned: the answer comes from the fields
    // set here.
    Record* component = Component(L"C", 3, c.flags);
    Set(*component, rec::cmp9::ComponentInstalled, c.installed);
    Set(*component, rec::cmp9::Folder, std::wstring(c.folder));
    EXPECT_EQ(ComponentFolderChangeable(db(), *component), c.expected) << c.flags << " " << c.installed;
  }
}

}  // namespace
}  // namespace vel::testing
