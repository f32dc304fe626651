/*
 * Picks the items an action visits, records those it changed and asks the host whether a failure
 * stops the run.
 */
#include "items/item_actions.h"

#include "engine/action_host.h"
#include "items/item_records.h"
#include "items/items_host.h"

namespace vel {

bool ItemSelected(const Record& item, ItemDirection direction, bool honourKeepMarked) {
  int32_t requested = RequestedAction(item);
  // A request of 0, also the answer for an item without run-time fields, is refused in both
  // directions.
  if (direction == ItemDirection::kInstall ? requested <= 0 : requested >= 0) return false;
  if (honourKeepMarked && (Get(item, rec::insi::ItemFlags) & kItemKeepMarked) && HostKeepMarkedItems() != 0) {
    return false;
  }
  return true;
}

bool NoteItemChanged(Record& action, Record& item) { return ChangedItems(action).Append(&item) != nullptr; }

bool ReportItemFailure(uint32_t failureClass) {
  const ActionHost& host = EngineHost();
  return host.reportInstallFailure ? host.reportInstallFailure(failureClass, true) : true;
}

}  // namespace vel
