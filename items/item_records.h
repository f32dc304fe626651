#pragma once
// The install items: records whose type derives from "insi" (serialized
// fields rec::insi::ComponentRefs, InstallAction, RemoveAction, InstallState,
// ItemFlags), their run-time fields, and the run-time list of the item
// actions that derive from "a005".
//
// Every kind of item keeps its run-time fields in one struct derived from
// ItemRuntime. So that the first use of a record creates the right struct
// whoever touches it first (planning, indexing or the item's own action), a
// kind registers its struct with SetItemRuntimeFactory before the database is
// indexed; ItemFields then creates the struct of the nearest registered type
// (the record's own type, else its parents), plain ItemRuntime when none is.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/ptr_list.h"

namespace vel {

// InstallState values, common to every item type.
enum ItemInstallState : int32_t {
  kItemNotInstalled = 0,       // not installed by this product
  kItemInstalledNew = 1,       // installed; nothing was there before
  kItemInstalledReplaced = 2,  // installed over something that existed
  kItemKeptExisting = 3,       // the existing thing was kept and counts as installed
  kItemFailed = -1,            // the last attempt to install or remove it failed
  kItemRemovalPending = -2,    // folders whose removal failed; retried at commit
};

// ItemFlags bit 0: leave the item untouched while KeepMarkedItems (/u) is set.
// The other bits belong to the derived types.
inline constexpr uint32_t kItemKeepMarked = 0x1;

// What an item action's Execute did to an item, recorded when it did it, so
// that the action's Rollback undoes exactly that (and never works it out
// again from the install states, which later steps change).
enum class ItemEffect : uint8_t {
  kNone = 0,          // nothing this run that a rollback undoes
  kCreated,           // installed where the product had nothing: rollback deletes it
  kReplaced,          // installed over what was there, which was set aside: rollback puts it back
  kKept,              // the existing thing kept and counted as the product's: rollback gives up the count
  kReinstalled,       // installed over what an earlier run left (installed or failed): rollback leaves it
  kRemoved,           // the product's own removed (set aside) or let go: rollback puts it back and counts it
  kRemovedUncounted,  // removed or let go, but never counted as the product's: rollback puts it back
};

// Run-time fields of every item (never serialized, zero at load).
struct ItemRuntime : RecordRuntime {
  int32_t RequestedAction = 0;  // chosen by PlanItem: > 0 install, < 0 remove, 0 nothing
  int32_t PreviousState = 0;    // InstallState before the action changed it
  ItemEffect Effect = ItemEffect::kNone;  // what the last Execute that changed the item did
  std::wstring SetAsidePath;    // the "._rb" copy that an action moved out of the way
};

// Records an Execute's change of the item: PreviousState = InstallState,
// Effect, then the new InstallState.
void NoteItemEffect(Record& item, ItemEffect effect, int32_t newState);

using ItemRuntimeFactory = std::unique_ptr<ItemRuntime> (*)();
// Registers the run-time struct of an item type (and of the types derived
// from it that register none); a null factory removes the registration.
// 87 for a tag that is not an install item type, 14 when the table is full.
DWORD SetItemRuntimeFactory(uint32_t tag, ItemRuntimeFactory factory);

// The item's run-time fields, created on first use. A record that already
// carries run-time fields of another family ends the process (two owners
// disagree about the record's type).
ItemRuntime& ItemFields(Record& item);
// The same as the registered struct of the item's kind.
template <class T>
T& ItemFieldsAs(Record& item) {
  T* fields = dynamic_cast<T*>(&ItemFields(item));
  if (!fields) std::abort();
  return *fields;
}

inline int32_t RequestedAction(const Record& item) {
  const ItemRuntime* fields = FindRuntimeFields<ItemRuntime>(item);
  return fields ? fields->RequestedAction : 0;
}
inline int32_t InstallStateOf(const Record& item) { return Get(item, rec::insi::InstallState); }
inline void SetInstallState(Record& item, int32_t state) { Set(item, rec::insi::InstallState, state); }

// Run-time fields of the item actions "a115" to "a124" (type "a005"): the
// items that Execute changed, in the order it changed them. The list does
// not own the items and goes with the action record.
struct ItemActionRuntime : RecordRuntime {
  PtrList<Record> ChangedItems;
};
inline PtrList<Record>& ChangedItems(Record& action) { return RuntimeFields<ItemActionRuntime>(action).ChangedItems; }

// The four characters of a type tag ("file", "svc ").
std::wstring TagChars(uint32_t tag);

}  // namespace vel
