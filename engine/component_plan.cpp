/*
 * Turns the component selection into actions, byte counts and published size symbols. Planning
 * runs in passes over the tree, and each pass reads what the one before stored in the run-time
 * fields: demand first, then actions, then bytes. The totals also take in an extra size and the
 * files that belong to no component. Committing later copies the planned actions and the selection
 * into the records, where the next planning finds them as the installed state.
 */
#include "engine/component_plan.h"

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/component_records.h"
#include "engine/component_tree.h"
#include "engine/product_host.h"
#include "engine/size_totals.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"

namespace vel {

namespace {

enum PlanSymbols : uint32_t {
  kSymbolExtraSize = 401,
  kSymbolSpaceRemaining = 429,
  kSymbolSpaceRequired = 430,
  kSymbolInstallSize = 520,
  kSymbolRemoveSize = 521,
};

constexpr uint32_t kModeInstall = 1;
constexpr uint32_t kModeRemove = 2;
constexpr uint32_t kModeRepair = 4;
constexpr uint32_t kModeResume = 5;

bool HasNoComponent(const Record& item) { return Get(item, rec::insi::ComponentRefs).empty(); }

}  // namespace

void PlanComponents(SetupDatabase& db) {
  SizeTotals& totals = CurrentSizeTotals();
  const uint32_t mode = HostSetupMode();
  totals.InstallTotal = 0;
  totals.RemoveTotal = 0;
  totals.Size1Total = 0;
  // The demand has to be cleared on every component, since the next pass only increments it and
  // does not enter unselected sub-trees. A count left from an earlier plan would otherwise keep a
  // deselected component installed.
  ForEachComponent(db, 0, [](Record& component) {
    ComponentLinks(component).InstallDemand = 0;
    return true;
  });

  if (mode != kModeRemove) {
    // Parents first: a component is demanded when it and all its ancestors are selected.
    ForEachComponent(db, kWalkSelectedOnly | kWalkParentFirst, [](Record& component) {
      ComponentRuntime& links = ComponentLinks(component);
      // The parent's demand is already final here because the walk visits parents first.
      if (!links.Parent || ComponentLinks(*links.Parent).InstallDemand > 0) ++links.InstallDemand;
      return true;
    });
    totals.InstallTotal += SymbolAsInteger64(db, kSymbolExtraSize);
  } else {
    // Demand stays 0 in this mode, so the next pass gives every component the remove action.
    ForEachComponent(db, 0, [](Record& component) {
      Set(component, rec::cmp9::Selection, static_cast<int32_t>(kStateNotSelected));
      return true;
    });
  }

  ForEachComponent(db, 0, [](Record& component) {
    ComponentRuntime& links = ComponentLinks(component);
    const int32_t selection = Get(component, rec::cmp9::Selection);
    const int32_t installed = Get(component, rec::cmp9::ComponentInstalled);
    if (links.InstallDemand > 0 && IsSelectedState(selection)) {
      links.RunAction = kComponentInstall;
      links.EffectiveAction = kComponentInstall;
    } else {
      // RunAction records the wanted end state, EffectiveAction the work to do. An unselected
      // component that is not installed gets RunAction 2 but EffectiveAction 0, so no bytes are
      // counted for removing it.
      links.RunAction = kComponentRemove;
      links.EffectiveAction = installed == kComponentIsInstalled ? kComponentRemove : kComponentNoAction;
    }
    TraceFormat(kTraceComponentAction, Get(component, rec::cmp9::Name).c_str(), selection, links.InstallDemand,
                installed, links.RunAction, links.EffectiveAction);
    return true;
  });

  // Children first, so that each child's sub-tree sums are complete before its parent adds them.
  ForEachComponent(db, 0, [&](Record& component) {
    ComponentRuntime& links = ComponentLinks(component);
    const uint64_t size1 = Get(component, rec::cmp9::Size1);
    const uint64_t own = size1 + Get(component, rec::cmp9::Size2);
    links.InstallBytes = links.EffectiveAction == kComponentInstall ? own : 0;
    links.RemoveBytes = links.EffectiveAction == kComponentRemove ? own : 0;
    // Only the component's own bytes go into the totals; the child sums below go into the sub-tree
    // fields alone. With a parent of 10 bytes and a child of 5, both installing, the child holds 5
    // and the parent 15, and the total grows by 15, not 20.
    totals.InstallTotal += links.InstallBytes;
    totals.RemoveTotal += links.RemoveBytes;
    // Counted whatever the component's action is.
    totals.Size1Total += size1;
    for (Record* child : links.ChildList) {
      const ComponentRuntime& childLinks = ComponentLinks(*child);
      links.InstallBytes += childLinks.InstallBytes;
      links.RemoveBytes += childLinks.RemoveBytes;
    }
    TraceFormat(kTraceComponentBytes, Get(component, rec::cmp9::Name).c_str(), links.EffectiveAction,
                links.InstallBytes, links.RemoveBytes);
    return true;
  });

  for (Record* file : db.files) {
    // Files with a component are left out here; files without one follow the setup mode alone.
    if (!HasNoComponent(*file)) continue;
    const uint64_t size = Get(*file, rec::file::ByteSize);
    if (mode == kModeRemove) {
      totals.RemoveTotal += size;
    } else if (mode == kModeInstall || mode == kModeRepair || mode == kModeResume) {
      totals.InstallTotal += size;
    }
  }

  SetSymbolUnsigned64(db, kSymbolInstallSize, totals.InstallTotal);
  SetSymbolUnsigned64(db, kSymbolRemoveSize, totals.RemoveTotal);
  SetSymbolUnsigned64(db, kSymbolSpaceRequired, totals.InstallTotal);
  // The subtraction is unsigned and would wrap: 100 bytes free with 150 required gives 0.
  SetSymbolUnsigned64(db, kSymbolSpaceRemaining,
                      totals.FreeSpace > totals.InstallTotal ? totals.FreeSpace - totals.InstallTotal : 0);
}

// Needs a plan made beforehand: RunAction is 0 until planning sets it, and that 0 would be written
// as the installed state.
void CommitComponentSelection(SetupDatabase& db) {
  ForEachComponent(db, 0, [](Record& component) {
    Set(component, rec::cmp9::ComponentInstalled, ComponentLinks(component).RunAction);
    Set(component, rec::cmp9::StateIfFalse, Get(component, rec::cmp9::Selection));
    return true;
  });
}

}  // namespace vel
