#pragma once
// Registry key items ("regk") and registry value items ("regv"), applied by
// the item actions a119 ("Installing registry settings") and a120 ("Removing
// registry settings"); both share one Rollback that gives every changed value
// its earlier type and data back (or deletes it when it did not exist). Keys
// created by a failed run stay.
//
// The setup core calls RegisterRegistryItems once the record types are
// registered and before the database is indexed (it registers the values'
// run-time fields and binds the two handler tables), and ResolveKeyPaths from
// the path-resolution action after the folders.
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "containers/object_store.h"
#include "engine/action_handlers.h"
#include "items/item_records.h"

namespace vel {

// SysFlags bits of the system-setting items.
inline constexpr uint32_t kSysPreInstallSaved = 1u << 2;  // PreInstallValue and PreInstallType hold the first value found
inline constexpr uint32_t kSysLocalized = 1u << 12;       // ItemName and ValueText localized, the name expanded

// PerUserMask bit 3 of the product record: HKEY_CLASSES_ROOT means the
// user's classes while the registry actions run.
inline constexpr uint32_t kPerUserClassesRoot = 1u << 3;

// The longest value text kept (characters; the context holds one more cell).
inline constexpr size_t kSysTextChars = 4095;

// Run-time fields of a registry value.
struct RegistryValueRuntime : ItemRuntime {
  std::wstring PreviousValue;      // the text found before this run's change
  std::wstring ExpandedValue;      // ValueText expanded
  DWORD PreviousType = 0;          // 0: there was no value
  std::vector<BYTE> PreviousData;  // the data as stored, for an exact rollback
  bool Hidden = false;             // the value text refers to a hidden variable
  std::wstring CreatedKeyFrom;     // the topmost key its write created; empty: none
};
RegistryValueRuntime& RegistryValueFields(Record& value);

// Run-time fields of a registry key: the topmost key that its creation in
// this run made (the key itself or a missing parent); empty: it existed.
struct RegistryKeyRuntime : ItemRuntime {
  std::wstring CreatedFrom;
};

// a119 and a120 Execute; the shared Rollback.
int32_t ExecuteInstallRegistry(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t ExecuteRemoveRegistry(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t RollbackRegistry(Record& action, SetupDatabase& db, const EventBlock* context);

// The bindings of a119 and a120 for BindActionHandlerList.
std::span<const ActionBinding> RegistryActionBindings();

// Registers the run-time fields of "regv" and "regk" and binds RegistryActionBindings.
// Returns the first error.
DWORD RegisterRegistryItems();

// KeyPath of the key from the symbol named by KeySymbol (kept while the key
// is installed); the expanded path is written back into the symbol. 1168
// when the symbol does not exist (traced).
DWORD ResolveKeyPath(SetupDatabase& db, Record& key);
// Every key of the database's key list, in the order of their symbol names,
// then the list sorted by KeyPath (a key before its subkeys). Stops at the
// first key whose symbol is missing and returns its error: the caller
// reports failure class 0x80000000 and fails with -3.
DWORD ResolveKeyPaths(SetupDatabase& db);

// Whether a text refers to a variable flagged hidden (its value must never
// reach the trace log in the clear).
bool RefersToHiddenSymbol(const SetupDatabase& db, std::wstring_view text);

}  // namespace vel
