#pragma once
// The predefined symbols: every symbol the engine knows by number, with its
// name and the value that a generated setup database gives it, plus the
// unnumbered helper symbols those values refer to (root names, the "Shell
// Folders" keys, the "_Loc" fallbacks). The package builder writes one "symb"
// record per row (Number, Name, Value with the row's localized texts, and
// Value64 with flag kSymbolHasValue64 when the row has a 64-bit value); the
// engine finds the symbols by number in the loaded database. Being what every
// database carries, the table is part of the database format and lives with
// the record types; variables/predefined_symbols.h names the numbers the
// engine acts on.
//
// Ranges: 1-2 registry paths, 100-120 system folders, 200-220 per-user and
// 300-320 all-users shell folders, 400-499 product and system facts, 500-533
// engine state, 600-645 installed .NET runtimes.
#include <cstdint>
#include <span>

namespace vel {

struct PredefinedSymbolRow {
  uint32_t number;        // 0 for a helper symbol
  const wchar_t* name;
  const wchar_t* value;   // the value every engine reads; "" when it starts empty
  const wchar_t* value64; // null: no separate value for the 64-bit engine (flag kSymbolHasValue64 clear)
};

// A language's own text for a row's value (the record's localized pairs).
struct PredefinedSymbolText {
  const wchar_t* name;  // the row
  uint16_t language;
  const wchar_t* text;
};

// The rows: numbered ones in ascending number, then the helpers. Numbers and
// names (ASCII case ignored) are unique.
std::span<const PredefinedSymbolRow> PredefinedSymbolTable();
std::span<const PredefinedSymbolText> PredefinedSymbolTexts();

}  // namespace vel
