// Planning of the install items, their run-time fields and the visit test of
// the item actions.
#include "items/item_plan.h"

#include <cstdio>

#include "engine/component_records.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {
namespace {

// Registered before main so that ItemsEnvironment::SetUp has initialized the runtime and
// registered the record types by the time a fixture creates its first database.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

// Builds items whose owners are given as a string with one letter per owner. Each letter that
// stands for a component adds a fresh one, so "RI" means two separate owners.
class PlanItemTest : public ItemsTest {
 protected:
  // Owners: 'I' being installed (not installed yet), 'R' being removed (installed),
  // 'K' installed and left alone, 'N' neither, 'M' a missing component, '0' the product.
  uint64_t Owner(char kind) {
    // Id 0 in an item's references stands for the product, which has no component record. Its part
    // in the plan follows from the setup mode.
    if (kind == '0') return 0;
    // No component is created with this id, so looking it up must fail.
    if (kind == 'M') return 0x1234567812345678ull;
    Record* component = Add(rec::cmp9::kTag);
    bool installed = kind == 'R' || kind == 'K';
    Set(*component, rec::cmp9::ComponentInstalled, installed ? kComponentIsInstalled : kComponentNotInstalled);
    ComponentLinks(*component).EffectiveAction =
        kind == 'I' ? kComponentInstall : kind == 'R' ? kComponentRemove : kComponentNoAction;
    return component->id;
  }
  // The default codes 3 and -4 differ from each other and from 0, so a request shows at once which
  // direction was chosen. An empty owners string leaves the item without references.
  Record* Item(uint32_t tag, const char* owners, int32_t state, int32_t install = 3, int32_t remove = -4) {
    Record* item = Add(tag);
    std::vector<uint64_t> refs;
    for (const char* o = owners; *o; ++o) refs.push_back(Owner(*o));
    Set(*item, rec::insi::ComponentRefs, refs);
    Set(*item, rec::insi::InstallAction, install);
    Set(*item, rec::insi::RemoveAction, remove);
    SetInstallState(*item, state);
    return item;
  }
  // Trace lines write an id as 16 upper-case hexadecimal digits. With the final zero that takes 17
  // of the 20 characters.
  static std::string Hex(uint64_t id) {
    char text[20];
    snprintf(text, sizeof(text), "%016llX", static_cast<unsigned long long>(id));
    return text;
  }
};

TEST_F(PlanItemTest, RequestedActionAndStateFollowTheOwnersAndTheMode) {
  // Without owners the traced fields are state before, state after, install code, remove code and
  // request. With owners, three flags follow the states: an owner is installed, one is being
  // installed, one is being removed. "RI" in state 0 gives 0|1|1|1|1|3|-4|3: the state becomes 1
  // because R is installed, and the request is 3 because installing wins. In the rows with owners
  // the new state equals the installed flag; without owners only a negative state changes, to 0.
  struct Case {
    const char* title;
    uint32_t mode;
    const char* owners;
    int32_t state;
    int32_t requested, newState;
    const char* traced;  // after the id and the tag: the trace's remaining fields
  } cases[] = {
      {"no owners, install mode", 1, "", 2, 3, 2, "2|2|3|-4|3"},
      {"no owners, remove mode", 2, "", 1, -4, 1, "1|1|3|-4|-4"},
      {"no owners, repair mode installs", 4, "", 1, 3, 1, "1|1|3|-4|3"},
      {"no owners, resume mode installs", 5, "", 0, 3, 0, "0|0|3|-4|3"},
      {"no owners, register mode: nothing, state kept", 3, "", 1, 0, 1, "1|1|3|-4|0"},
      {"no owners, a failed state starts at 0", 3, "", -1, 0, 0, "-1|0|3|-4|0"},
      {"removal pending starts at 0 too", 1, "", -2, 3, 0, "-2|0|3|-4|3"},
      {"only owner missing: no request, state 0", 1, "M", 2, 0, 0, "2|0|0|0|0|3|-4|0"},
      {"installing and removing owners: install wins", 1, "RI", 0, 3, 1, "0|1|1|1|1|3|-4|3"},
      {"removing an installed owner", 1, "R", 1, -4, 1, "1|1|1|0|1|3|-4|-4"},
      {"installing an owner not yet installed: state 0", 1, "I", 2, 3, 0, "2|0|0|1|0|3|-4|3"},
      {"failed item of an installed owner starts at 1", 1, "K", -1, 0, 1, "-1|1|1|0|0|3|-4|0"},
      {"failed item without an installed owner starts at 0", 1, "N", -1, 0, 0, "-1|0|0|0|0|3|-4|0"},
      {"missing ids are skipped, the rest counts", 1, "MI", 0, 3, 0, "0|0|0|1|0|3|-4|3"},
      {"product id, install mode", 1, "0", 1, 3, 0, "1|0|0|1|0|3|-4|3"},
      {"product id, remove mode: removal of an installed owner", 2, "0", 0, -4, 1, "0|1|1|0|1|3|-4|-4"},
      {"product id, repair mode", 4, "0", 3, 3, 0, "3|0|0|1|0|3|-4|3"},
      {"product id, resume mode", 5, "0", 0, 3, 0, "0|0|0|1|0|3|-4|3"},
      {"product id, register mode", 3, "0", 1, 0, 0, "1|0|0|0|0|3|-4|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // PlanItem reads the mode through the setupMode hook, so it has to be set before the call.
    mode = c.mode;
    Record* item = Item(rec::file::kTag, c.owners, c.state);
    PlanItem(db(), *item);
    EXPECT_EQ(RequestedAction(*item), c.requested);
    EXPECT_EQ(InstallStateOf(*item), c.newState);
    // An empty owners string starts with its terminating zero, which selects the code of the
    // shorter trace line.
    uint32_t code = *c.owners ? 0x70007 : 0x70006;
    std::vector<std::string> lines = Trace(code);
    ASSERT_FALSE(lines.empty());
    // The log keeps the lines of all earlier cases, so only the last one belongs to this item.
    EXPECT_EQ(lines.back(), Hex(item->id) + "|file|" + c.traced);
  }
}

TEST_F(PlanItemTest, ARunStartsFromNoRequest) {
  // A request left from an earlier planning never survives a new one.
  Record* item = Item(rec::regv::kTag, "I", 0);
  PlanItem(db(), *item);
  ASSERT_EQ(RequestedAction(*item), 3);
  // Mode 3 without owners asks for nothing, as the table above shows. The 3 from the first
  // planning would therefore still be there if PlanItem did not clear the request first.
  mode = 3;
  Set(*item, rec::insi::ComponentRefs, std::vector<uint64_t>{});
  PlanItem(db(), *item);
  EXPECT_EQ(RequestedAction(*item), 0);
}

TEST_F(PlanItemTest, PlanItemsVisitsEveryInstallItemAndNothingElse) {
  // Each item has its own pair of codes, so a request copied from the wrong item would show.
  Record* file = Item(rec::file::kTag, "", 0, 1, -1);
  Record* service = Item(rec::svc::kTag, "", 0, 2, -2);  // "svc " derives from "svca"
  Record* value = Item(rec::evar::kTag, "", 0, 5, -6);   // "evar" derives from "sysx"
  Record* component = Add(rec::cmp9::kTag);
  PlanItems(db());
  EXPECT_EQ(RequestedAction(*file), 1);
  EXPECT_EQ(RequestedAction(*service), 2);
  EXPECT_EQ(RequestedAction(*value), 5);
  // The component was added without touching its run-time fields, so a null pointer here shows
  // that the walk did not plan it as an item.
  EXPECT_EQ(component->runtime, nullptr);
  std::vector<std::string> lines = Trace(0x70006);
  EXPECT_EQ(lines.size(), 3u);
  bool serviceTraced = false;
  // The walk's order is not assumed: every line is searched. The tag is always four characters,
  // hence the space in "svc ".
  for (const std::string& line : lines) serviceTraced |= line == Hex(service->id) + "|svc |0|0|2|-2|2";
  EXPECT_TRUE(serviceTraced);
}

// The markers 7 and 9 show which factory made an item's fields. Both types derive from
// ItemRuntime, so the common fields are still there beside the marker.
struct TestFileRuntime : ItemRuntime {
  int marker = 7;
};
struct TestServiceRuntime : ItemRuntime {
  int marker = 9;
};

TEST_F(PlanItemTest, EachKindGetsItsRegisteredRunTimeFieldsWhoeverTouchesItFirst) {
  // The factories are set before the items are planned, because fields that already exist would
  // not be of the registered type.
  ASSERT_EQ(SetItemRuntimeFactory(rec::file::kTag, [] { return std::unique_ptr<ItemRuntime>(new TestFileRuntime); }),
            0u);
  ASSERT_EQ(SetItemRuntimeFactory(rec::svca::kTag,
                                  [] { return std::unique_ptr<ItemRuntime>(new TestServiceRuntime); }),
            0u);
  Record* file = Item(rec::file::kTag, "", 0);
  Record* service = Item(rec::svc::kTag, "", 0);  // no factory of its own: its parent's
  Record* folder = Item(rec::fldr::kTag, "", 0);  // none registered: the common fields
  PlanItems(db());
  EXPECT_EQ(ItemFieldsAs<TestFileRuntime>(*file).marker, 7);
  // The plan wrote its request into the derived object, so the common and the special fields live
  // in one and the same object.
  EXPECT_EQ(ItemFieldsAs<TestFileRuntime>(*file).RequestedAction, 3);
  EXPECT_EQ(ItemFieldsAs<TestServiceRuntime>(*service).marker, 9);
  EXPECT_EQ(dynamic_cast<TestFileRuntime*>(folder->runtime.get()), nullptr);
  EXPECT_EQ(ItemFields(*folder).RequestedAction, 3);

  // Only kinds of install items can have a factory. A component's tag is refused, and so is an
  // unknown tag, even when the factory passed is null.
  EXPECT_EQ(SetItemRuntimeFactory(rec::cmp9::kTag, [] { return std::make_unique<ItemRuntime>(); }),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SetItemRuntimeFactory(MakeTag("zzzz"), nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A null factory takes the registration back. An item created after that gets the plain common
  // fields, as the last check shows.
  EXPECT_EQ(SetItemRuntimeFactory(rec::file::kTag, nullptr), 0u);
  EXPECT_EQ(SetItemRuntimeFactory(rec::svca::kTag, nullptr), 0u);
  Record* later = Item(rec::file::kTag, "", 0);
  EXPECT_EQ(dynamic_cast<TestFileRuntime*>(&ItemFields(*later)), nullptr);
}

using ItemActionTest = ItemsTest;

// An item is selected when the sign of its request fits the direction. It is then dropped only if
// three things meet: the caller honours the option, the option is set and bit 1 is in the flags.
// The row {-4, 2, 1, true} has another bit, so the removal still takes the item.
TEST_F(ItemActionTest, AnActionVisitsTheItemsOfItsDirectionAndHonoursTheKeepOption) {
  struct Case {
    int32_t requested;
    uint32_t flags;
    uint32_t keep;
    bool honour;
    bool install, remove;
  } cases[] = {
      {3, 0, 0, false, true, false},  {-4, 0, 0, false, false, true}, {0, 0, 0, true, false, false},
      {3, 1, 1, false, true, false},  // installing file actions ignore the option
      {3, 1, 1, true, false, false},  // registry, INI and environment actions honour it
      {-4, 1, 1, true, false, false}, {-4, 1, 0, true, false, true},  // /u not given
      {-4, 2, 1, true, false, true},                                  // another bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.requested << " flags " << c.flags << " keep " << c.keep);
    Record* item = Add(rec::regv::kTag);
    ItemFields(*item).RequestedAction = c.requested;
    Set(*item, rec::insi::ItemFlags, c.flags);
    // Reaches ItemSelected through the keepMarkedItems hook of the fixture.
    keepMarked = c.keep;
    EXPECT_EQ(ItemSelected(*item, ItemDirection::kInstall, c.honour), c.install);
    EXPECT_EQ(ItemSelected(*item, ItemDirection::kRemove, c.honour), c.remove);
  }
}

TEST_F(ItemActionTest, FailuresAreReportedWithTheirClassAndMessage) {
  failuresStop = false;
  // The result is the answer of the host's failure rule: the fixture's hook returns failuresStop,
  // and true tells the action to stop.
  EXPECT_FALSE(ReportItemFailure(kFailureClassRegistry));
  failuresStop = true;
  EXPECT_TRUE(ReportItemFailure(kFailureClassServiceControl));
  // Must hold before the entries are indexed below.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].classes, 0x8u);
  EXPECT_EQ(failures[1].classes, 0x80u);
  EXPECT_TRUE(failures[0].show && failures[1].show);
  // Without a failure rule every failure stops the action.
  EngineHost().reportInstallFailure = nullptr;
  EXPECT_TRUE(ReportItemFailure(kFailureClassFiles));
}

TEST_F(ItemActionTest, ChangedItemsKeepTheirOrderAndGoWithTheAction) {
  Record* action = Add(rec::a119::kTag);
  Record* a = Add(rec::regv::kTag);
  Record* b = Add(rec::regv::kTag);
  // The item created second is noted first, so the checks below tell the order of noting from the
  // order of creation.
  EXPECT_TRUE(NoteItemChanged(*action, *b));
  EXPECT_TRUE(NoteItemChanged(*action, *a));
  ASSERT_EQ(ChangedItems(*action).Count(), 2u);
  EXPECT_EQ(ChangedItems(*action).Get(0), b);
  EXPECT_EQ(ChangedItems(*action).Get(1), a);
  // Destroying the action does not touch the items.
  ASSERT_EQ(RemoveRecord(db(), action), 0u);
  // The list in the action only refers to the items. The database still finds both by id after the
  // action is gone.
  EXPECT_EQ(FindRecord(db(), a->id), a);
  EXPECT_EQ(FindRecord(db(), b->id), b);
}

}  // namespace
}  // namespace vel::testing
