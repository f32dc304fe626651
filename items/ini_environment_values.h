#pragma once
// The value model that INI values ("iniv") and environment variables
// ("evar") share with the other system-setting items ("sysx"): the run-time
// fields, the first-use localization, the new text computed from the current
// one and the action code, and the capture of the previous and pre-install
// texts.
//
// These live in their own namespace until the registry values' copy of the
// model becomes the one every "sysx" kind uses.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "items/item_records.h"

namespace vel::sysvalue {

// SysFlags bits.
inline constexpr uint32_t kSysPerUser = 1u << 1;         // environment variable of the current user
inline constexpr uint32_t kSysPreInstallSaved = 1u << 2;  // PreInstallValue (and type) hold the first text found
inline constexpr uint32_t kSysLocalized = 1u << 12;       // names localized and expanded in place

// Texts are cut to this many characters (half of the 16384-byte context).
inline constexpr size_t kSysTextChars = 4095;

// Run-time fields of INI values and environment variables.
struct SysValueRuntime : ItemRuntime {
  std::wstring PreviousValue;  // the text found before this run's change
  std::wstring ExpandedValue;  // ValueText expanded
  uint32_t PreviousType = 0;   // environment: registry type before the change (0 = absent)
  bool PreviousExisted = false;  // INI: the key existed before the change (even with an empty value)
};

// One value action run: current and new text, the action's changed items,
// the direction and whether anything was changed.
struct SysContext {
  Record* action = nullptr;
  bool installing = true;
  bool changed = false;
  std::wstring current;
  std::wstring newText;
};

// Registers SysValueRuntime for "iniv" and "evar".
DWORD RegisterSysValueRuntime();
SysValueRuntime& SysFields(Record& item);

// ItemFlags bit 0 under KeepMarkedItems (/u).
bool SkippedByKeepMarked(const Record& item);

// At the first use selects ItemName and ValueText for the UI language and
// expands ItemName in place (bit 12); then ExpandedValue, and empties both
// texts of the context.
void PrepareSysItem(SetupDatabase& db, Record& item, SysContext& context);

// PreviousValue = current text; with RemoveAction -4 the first text found
// becomes PreInstallValue (bit 2). True when the item takes part (its action
// goes the context's direction and something is to be written): it joins the
// action's ChangedItems, the context's changed flag is set and newText holds
// the text to write.
bool CaptureAndDecide(SysContext& context, Record& item);

}  // namespace vel::sysvalue
