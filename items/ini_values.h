#pragma once
// INI values ("iniv" items, fields rec::iniv::IniFile and IniSection after
// the "sysx" fields; ItemName is the key, ValueText the value) and their item
// actions "a121" ("Installing INI files") and "a122" ("Removing INI files").
// The values are written with the Windows profile functions, which keep the
// file's encoding (a UTF-16 file stays UTF-16). A section, and then a file,
// that becomes empty through a removal is deleted.
#include <windows.h>

#include <string>

#include "containers/object_store.h"
#include "engine/action_handlers.h"

namespace vel {

// Writes the text as the item's value: "~" writes the key with an empty
// value, an empty text deletes the key (ItemName "*": the whole section),
// then the section when nothing is left in it, then the file when it holds no
// section and nothing but white space. The file's folder is created first,
// each folder created tracked as owned by the installation. Trace 0x74019
// (file, section, key, text) or 0x7401A (file, section, key); a failed
// profile write traces 0x7C027 "%s|%s|%s|%s|%lu" and answers 0, else 1.
int WriteIniValue(SetupDatabase& db, Record& item, const std::wstring& text);

// a121 and a122: every "iniv" record in record order; -4 when cancelled, -3
// when a failure (class 0x10) stops the run, else 0. Rollback writes back the
// text each changed key had, or deletes the keys that did not exist.
int32_t ExecuteIniInstall(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t ExecuteIniRemove(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t RollbackIni(Record& action, SetupDatabase& db, const EventBlock* context);

inline constexpr ActionHandlerTable kIniActionHandlers{ExecuteIniInstall, nullptr, RollbackIni, nullptr};
inline constexpr ActionHandlerTable kIniRemoveActionHandlers{ExecuteIniRemove, nullptr, RollbackIni, nullptr};

}  // namespace vel
