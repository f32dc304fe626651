// Indexing after load: the database's lists, the product record, the
// component tree, the prerequisite list and the hooks it connects.
#include "engine/record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/component_tree.h"
#include "engine/language_select.h"
#include "engine/product_records.h"
#include "engine_fixture.h"
#include "engine/component_plan.h"
#include "variables/condition.h"
#include "variables/predefined_target.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

using RecordIndex = EngineTest;

// Collects the names in the order of the walk. The visitor returns true throughout, because false
// would end the walk early.
std::vector<std::wstring> Names(SetupDatabase& db, unsigned flags) {
  std::vector<std::wstring> names;
  ForEachComponent(db, flags, [&](Record& component) {
    names.push_back(Get(component, rec::cmp9::Name));
    return true;
  });
  return names;
}

TEST_F(RecordIndex, FillsEveryListFromOneWalk) {
  Record* product = Product();
  Record* folder = Add(rec::fldr::kTag);
  // The file that sorts last is added first, as is the symbol zeta below, so the expected order
  // can only come from sorting.
  Record* fileB = Add(rec::file::kTag);
  Record* fileA = Add(rec::file::kTag);
  Set(*fileB, rec::file::AuthoredName, std::wstring(L"b.dll"));
  Set(*fileA, rec::file::AuthoredName, std::wstring(L"A.exe"));
  Record* key = Add(rec::regk::kTag);
  Record* tracked = Add(rec::fsta::kTag);
  Add(rec::shct::kTag);  // in no list
  Add(rec::regv::kTag);  // in no list
  // Symbols: created directly (not through CreateSymbol) so that indexing sees them first.
  Record* zeta = Add(rec::symb::kTag);
  Set(*zeta, rec::symb::Name, std::wstring(L"zeta"));
  Set(*zeta, rec::symb::Number, 9u);
  Record* alpha = Add(rec::symb::kTag);
  Set(*alpha, rec::symb::Name, std::wstring(L"Alpha"));
  // The flag says that the text is in Value64. Indexing makes that text the symbol's value in
  // place of the short one and clears the flag, so a second run does not move it again.
  Set(*alpha, rec::symb::SymbolFlags, kSymbolHasValue64);
  Set(*alpha, rec::symb::Value, LocalizedText{L"short", {}});
  Set(*alpha, rec::symb::Value64, LocalizedText{L"the long value", {}});

  Index();
  EXPECT_EQ(db().product, product);
  EXPECT_EQ(db().folders.Count(), 1u);
  EXPECT_EQ(db().folders.Get(0), folder);
  EXPECT_EQ(db().registryKeys.Count(), 1u);
  EXPECT_EQ(db().registryKeys.Get(0), key);
  EXPECT_EQ(db().trackedPaths.Count(), 1u);
  EXPECT_EQ(db().trackedPaths.Get(0), tracked);
  // Files sorted by key (the authored name, ASCII case ignored), symbols by name.
  ASSERT_EQ(db().files.Count(), 2u);
  EXPECT_EQ(db().files.Get(0), fileA);
  EXPECT_EQ(db().files.Get(1), fileB);
  ASSERT_EQ(db().symbols.Count(), 2u);
  EXPECT_EQ(db().symbols.Get(0), alpha);
  EXPECT_EQ(db().symbols.Get(1), zeta);
  EXPECT_EQ(GetSymbolText(*alpha), L"the long value");
  EXPECT_EQ(SymbolFlags(*alpha) & kSymbolHasValue64, 0u);
  // Upper case finds the lower case name: the lookup by name ignores case.
  EXPECT_EQ(FindSymbolByName(db(), L"ZETA"), zeta);
  EXPECT_EQ(FindSymbolByNumber(db(), 9), zeta);

  // Indexing again rebuilds the lists instead of adding to them.
  Index();
  EXPECT_EQ(db().files.Count(), 2u);
  EXPECT_EQ(db().symbols.Count(), 2u);
  // Only zeta was given a number, so Alpha is missing from this list although it is in the list by
  // name.
  EXPECT_EQ(db().symbolsByNumber.Count(), 1u);
  EXPECT_EQ(FindSymbolByNumber(db(), 9), zeta);
  EXPECT_EQ(db().folders.Count(), 1u);
}

TEST_F(RecordIndex, WithoutProductRecordThereIsNoProductAndNoTree) {
  Record* component = Component(L"Orphan");
  Index();
  EXPECT_EQ(db().product, nullptr);
  EXPECT_EQ(db().components.Count(), 0u);
  // A walk returns the component at which its visitor stopped. This visitor stops at the first
  // one, so null proves that none was visited.
  EXPECT_EQ(WalkComponents(db(), [](SetupDatabase&, Record&, void*) { return false; }, nullptr, 0), nullptr);
  EXPECT_EQ(ComponentParent(*component), nullptr);
}

TEST_F(RecordIndex, BuildsTheComponentTreeInDisplayOrder) {
  Record* product = Product();
  Record* app = Component(L"App");
  Record* docs = Component(L"Docs");
  Record* core = Component(L"Core");
  Record* plugins = Component(L"Plugins");
  Record* extra = Add(rec::asm9::kTag);  // the assembly variant is a component too
  Set(*extra, rec::cmp9::Name, std::wstring(L"Assembly"));
  Record* unlisted = Component(L"Unlisted");
  // Its id resolves, unlike the invented ones below, but to a record that is no component.
  Record* notAComponent = Add(rec::lang::kTag);
  AddTop(*product, *app);
  AddTop(*product, *docs);
  Mutable(*product, rec::inst::Components).push_back(0x7777777777ull);  // unresolved: left out
  Mutable(*product, rec::inst::Components).push_back(notAComponent->id);  // wrong type: left out
  AddChild(*app, *plugins);
  AddChild(*app, *core);
  AddChild(*core, *extra);
  // A child id that resolves to nothing is left out just like one at the top.
  Mutable(*app, rec::cmp9::Children).push_back(0x8888888888ull);

  Index();
  ASSERT_EQ(db().components.Count(), 2u);
  EXPECT_EQ(db().components.Get(0), app);
  EXPECT_EQ(db().components.Get(1), docs);
  EXPECT_EQ(ComponentParent(*app), nullptr);
  EXPECT_EQ(ComponentParent(*plugins), app);
  EXPECT_EQ(ComponentParent(*core), app);
  EXPECT_EQ(ComponentParent(*extra), core);
  EXPECT_EQ(ComponentParent(*unlisted), nullptr);
  // With the flag a component comes before its children, without it after them. Siblings keep the
  // order of their list either way: Plugins stays ahead of Core, and Assembly is next to its
  // parent Core.
  EXPECT_EQ(Names(db(), kWalkParentFirst),
            (std::vector<std::wstring>{L"App", L"Plugins", L"Core", L"Assembly", L"Docs"}));
  EXPECT_EQ(Names(db(), 0), (std::vector<std::wstring>{L"Plugins", L"Assembly", L"Core", L"App", L"Docs"}));
  EXPECT_EQ(FindComponent(db(), L"assembly"), extra);
  EXPECT_EQ(FindComponent(db(), L"Unlisted"), nullptr);  // not in the tree
  EXPECT_EQ(FindComponent(db(), L""), nullptr);
}

// A component joins the tree at the first place that lists it, and later mentions are dropped.
// This keeps walks finite and gives each component at most one parent.
TEST_F(RecordIndex, ComponentsListedTwiceOrInCyclesJoinTheTreeOnce) {
  Record* product = Product();
  Record* a = Component(L"A");
  Record* b = Component(L"B");
  Record* c = Component(L"C");
  AddTop(*product, *a);
  AddTop(*product, *a);  // twice at the top
  AddChild(*a, *b);
  AddChild(*a, *b);      // twice in one list
  AddChild(*b, *c);
  AddChild(*c, *a);      // back to the top: a cycle
  AddChild(*c, *b);      // back to its parent
  AddChild(*c, *c);      // itself
  Index();
  EXPECT_EQ(db().components.Count(), 1u);
  EXPECT_EQ(Names(db(), kWalkParentFirst), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  EXPECT_EQ(Names(db(), 0), (std::vector<std::wstring>{L"C", L"B", L"A"}));
  // When the children of C are looked at, A, B and C itself are already in the tree, so all three
  // links are dropped.
  EXPECT_EQ(ComponentLinks(*c).ChildList.Count(), 0u);
  // The link from C back to A must not turn a top component into a child.
  EXPECT_EQ(ComponentParent(*a), nullptr);
}

TEST_F(RecordIndex, WalksStopWhereTheVisitorSaysAndSkipUnselectedSubTrees) {
  Record* product = Product();
  Record* a = Component(L"A");
  Record* off = Component(L"Off", 2);
  // Selected itself, but its parent is not, so a walk over selected components must not reach it.
  Record* under = Component(L"UnderOff", 3);
  Record* fixed = Component(L"Fixed", 4);
  AddTop(*product, *a);
  AddTop(*product, *off);
  AddTop(*product, *fixed);
  AddChild(*off, *under);
  Index();
  // Selections 3 and 4 both count as selected here, 2 does not.
  EXPECT_EQ(Names(db(), kWalkSelectedOnly | kWalkParentFirst), (std::vector<std::wstring>{L"A", L"Fixed"}));
  EXPECT_EQ(Names(db(), kWalkSelectedOnly), (std::vector<std::wstring>{L"A", L"Fixed"}));
  int visits = 0;
  Record* stopped = ForEachComponent(db(), kWalkParentFirst, [&](Record& component) {
    ++visits;
    // False ends the walk, and the component at hand becomes its result: A is visited, then Off,
    // and Fixed is never reached.
    return &component != off;
  });
  EXPECT_EQ(stopped, off);
  EXPECT_EQ(visits, 2);
}

TEST_F(RecordIndex, DeepTreesNeedNoDeepStack) {
  Record* product = Product();
  Record* parent = Component(L"Level0");
  AddTop(*product, *parent);
  // A chain of single children this long could exhaust the stack if indexing or walking used a
  // nested call for each level.
  constexpr int kDepth = 20000;
  Record* leaf = parent;
  for (int level = 1; level < kDepth; ++level) {
    Record* child = Component(L"Level" + std::to_wstring(level));
    AddChild(*leaf, *child);
    leaf = child;
  }
  Index();
  int visits = 0;
  Record* first = nullptr;
  ForEachComponent(db(), 0, [&](Record& component) {
    // Without the parent-first flag children come before their parents, so the first visit must be
    // to the deepest level.
    if (!visits++) first = &component;
    return true;
  });
  EXPECT_EQ(visits, kDepth);
  EXPECT_EQ(first, leaf);
}

TEST_F(RecordIndex, OnlyLanguagesWithAnInstalledLocaleAreOffered) {
  Record* english = Language(0x0409);
  Record* german = Language(0x0407, kLanguageDefault);
  // The installed bit is set beforehand to show that indexing works it out anew and does not rely
  // on the stored value.
  Record* bogus = Language(0x0FFF, kLanguageInstalled | kLanguageChosen);  // no such locale
  Record* none = Language(0x0000, kLanguageInstalled);
  Index();
  // Compared as a set, because the list follows the order of the record table and not the order of
  // creation.
  std::set<Record*> offered(db().languages.begin(), db().languages.end());
  EXPECT_EQ(offered, (std::set<Record*>{english, german}));
  EXPECT_EQ(Get(*english, rec::lang::LangFlags), kLanguageInstalled);
  EXPECT_EQ(Get(*german, rec::lang::LangFlags), kLanguageInstalled | kLanguageDefault);
  // The stale bit is cleared, the others are kept.
  EXPECT_EQ(Get(*bogus, rec::lang::LangFlags), kLanguageChosen);
  EXPECT_EQ(Get(*none, rec::lang::LangFlags), 0u);
}

TEST_F(RecordIndex, PrerequisitesResolveToTheirSequenceRecords) {
  Record* list = Add(rec::pres::kTag);
  Record* first = Add(rec::preh::kTag);
  Record* second = Add(rec::preh::kTag);
  Record* plainSequence = Add(rec::aseq::kTag);  // a sequence but no prerequisite
  // Two of the four ids survive: 0x1234 belongs to no record and the plain sequence has the wrong
  // type. The second record is listed ahead of the first, so the result must follow this list and
  // not the order of creation.
  Mutable(*list, rec::pres::Prerequisites) = {second->id, 0x1234ull, plainSequence->id, first->id};
  // Asking before indexing is allowed and gives an empty list.
  EXPECT_EQ(PrerequisiteList(db()).Count(), 0u);  // not indexed yet
  Index();
  const PtrList<Record>& resolved = PrerequisiteList(db());
  ASSERT_EQ(resolved.Count(), 2u);
  EXPECT_EQ(resolved.Get(0), second);
  EXPECT_EQ(resolved.Get(1), first);
}

TEST_F(RecordIndex, ItemResolverSeesFoldersFilesAndShortcuts) {
  std::set<Record*> expected{Add(rec::fldr::kTag), Add(rec::file::kTag), Add(rec::shct::kTag)};
  // These two must not reach the resolver; the exact comparison of the sets would show them.
  Add(rec::regk::kTag);
  Add(rec::cmp9::kTag);
  // Static, because the resolver is a lambda without captures and cannot refer to a local
  // variable. It points to a set that ends with this test, and TearDown removes the resolver.
  static std::set<Record*>* seen;
  std::set<Record*> visited;
  seen = &visited;
  SetItemLinkResolver([](SetupDatabase&, Record& item) { seen->insert(&item); });
  Index();
  EXPECT_EQ(visited, expected);
}

TEST_F(RecordIndex, ConditionsReadTheRequestedStateOfComponents) {
  Record* product = Product();
  Record* docs = Component(L"Docs");
  AddTop(*product, *docs);
  Index();
  // Set directly, without planning the components, so the condition is tested on its own. Read
  // through $Docs, install compares equal to 3 and remove to 2.
  ComponentLinks(*docs).RunAction = kComponentInstall;
  EXPECT_EQ(EvaluateCondition(db(), L"$Docs = 3", nullptr), 1);
  ComponentLinks(*docs).RunAction = kComponentRemove;
  EXPECT_EQ(EvaluateCondition(db(), L"$Docs = 2", nullptr), 1);
}

TEST_F(RecordIndex, TheTargetVolumeFollowsTheEnginesTotals) {
  // This global is not reset by the fixture, so the test restores it at both ends to keep its
  // state away from other tests.
  TargetVolume() = TargetVolumeHost{};
  Record* product = Product();
  Record* app = Component(L"App");
  Set(*app, rec::cmp9::Size1, uint64_t{4096});
  AddTop(*product, *app);
  Symbol(L"INSTALLDIR", L"C:\\Program Files\\Product");
  // Symbol 426 holds the name of the symbol with the folder, not the path itself.
  Symbol(L"PRIMARYFOLDER", L"INSTALLDIR", 426);
  Symbol(L"PrimaryVolumeSpaceAvailable", L"", 428);
  Symbol(L"PrimaryVolumeSpaceRemaining", L"", 429);
  Index();
  // Planning needs the tree built by Index(), and the space symbols checked below are compared
  // with the totals that are in place after both calls.
  PlanComponents(db());
  WatchTargetFolder(db());
  // Keeps the subtraction below from going under zero; it needs a volume with more than 4096 bytes
  // free.
  ASSERT_GT(totals_.FreeSpace, 4096u);
  EXPECT_EQ(SymbolText(428), std::to_wstring(totals_.FreeSpace));
  // The only component asks for 4096 bytes, so what remains is the free space less exactly that
  // amount.
  EXPECT_EQ(SymbolText(429), std::to_wstring(totals_.FreeSpace - 4096));
  TargetVolume() = TargetVolumeHost{};
}

}  // namespace
}  // namespace vel::testing
