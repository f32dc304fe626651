/*
 * Works out what this run is to do with each install item and corrects its stored state. PlanItem
 * clears the old request and a negative state, then goes by the setup mode alone or lets
 * ReadOwners merge the wishes of the owners into three flags. ReadOwners only gathers; the changes
 * to the item are made in PlanItem.
 */
#include "items/item_plan.h"

#include "engine/component_records.h"
#include "engine/product_host.h"
#include "items/item_records.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

struct OwnerFlags {
  bool installWanted = false;
  bool removalWanted = false;
  bool ownerInstalled = false;
};

OwnerFlags ReadOwners(SetupDatabase& db, const std::vector<uint64_t>& owners, uint32_t mode) {
  OwnerFlags flags;
  for (uint64_t id : owners) {
    // Id 0 has no record to look up, so the mode stands in for a component's action; mode 3 sets
    // no flag.
    if (id == 0) {
      if (mode == 1 || mode == 4 || mode == 5) flags.installWanted = true;
      if (mode == 2) flags.removalWanted = flags.ownerInstalled = true;
      continue;
    }
    Record* component = CastRecord(FindRecord(db, id), rec::cmp9::kTag);
    if (!component) continue;
    int32_t action = ComponentEffectiveAction(*component);
    if (action == kComponentInstall) flags.installWanted = true;
    if (action == kComponentRemove) flags.removalWanted = true;
    if (Get(*component, rec::cmp9::ComponentInstalled) == kComponentIsInstalled) flags.ownerInstalled = true;
  }
  return flags;
}

}  // namespace

void PlanItem(SetupDatabase& db, Record& item) {
  ItemRuntime& fields = ItemFields(item);
  // Kept for the trace, as the state may be changed twice below.
  const int32_t oldState = InstallStateOf(item);
  if (oldState < 0) SetInstallState(item, kItemNotInstalled);
  fields.RequestedAction = 0;
  const uint32_t mode = HostSetupMode();
  const int32_t installAction = Get(item, rec::insi::InstallAction);
  const int32_t removeAction = Get(item, rec::insi::RemoveAction);
  const std::wstring tag = TagChars(item.type->tag);
  const std::vector<uint64_t>& owners = Get(item, rec::insi::ComponentRefs);

  if (owners.empty()) {
    // Any mode not tested here leaves the request at 0, and the state of an unowned item is not
    // adjusted further.
    if (mode == 2) fields.RequestedAction = removeAction;
    if (mode == 1 || mode == 4 || mode == 5) fields.RequestedAction = installAction;
    TraceFormat(kTracePlanUnowned, item.id, tag.c_str(), oldState, InstallStateOf(item), installAction, removeAction,
                fields.RequestedAction);
    return;
  }

  OwnerFlags flags = ReadOwners(db, owners, mode);
  // With one owner being removed and another being installed, the item gets InstallAction, so the
  // removal does not take it from the other owner.
  if (flags.installWanted) {
    fields.RequestedAction = installAction;
  } else if (flags.removalWanted) {
    fields.RequestedAction = removeAction;
  }
  // Read again because a negative state was reset above: -1 has become 0 and turns into 1 under an
  // installed owner, while 2 or 3 stays as it is.
  int32_t state = InstallStateOf(item);
  if (!flags.ownerInstalled && state > 0) SetInstallState(item, kItemNotInstalled);
  if (flags.ownerInstalled && state < 1) SetInstallState(item, kItemInstalledNew);
  TraceFormat(kTracePlanOwned, item.id, tag.c_str(), oldState, InstallStateOf(item), flags.ownerInstalled ? 1 : 0,
              flags.installWanted ? 1 : 0, flags.removalWanted ? 1 : 0, installAction, removeAction,
              fields.RequestedAction);
}

void PlanItems(SetupDatabase& db) {
  ForEachRecord(db, rec::insi::kTag, [&db](Record& item) {
    PlanItem(db, item);
    return true;
  });
}

}  // namespace vel
