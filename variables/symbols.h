#pragma once
// Symbols: the setup's named variables, "symb" records of the setup database.
// The database keeps them in one index sorted by name (ASCII case ignored)
// and, beside it, one sorted by built-in number that holds, for each number,
// the symbol that comes first by name; both are searched by bisection.
//
// Writing goes through SetSymbolValue only: it collapses the value to the UI
// language, traces the change (0x70005, hidden values as "*HIDDEN*"), starts
// the refresh timer, tells the symbol's listener windows (symbol_notify.h)
// and applies the side effects of the numbered symbols 505, 426 and 524.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "containers/record_flags.h"
#include "runtime/text_view.h"

namespace vel {

// Built-in numbers this library acts on.
enum SymbolNumbers : uint32_t {
  kSymbolSourceDir = 408,
  kSymbolPrimaryFolder = 426,
  kSymbolLastExitCode = 456,
  kSymbolActionItem = 500,
  kSymbolActionName = 501,
  kSymbolProgress = 504,
  kSymbolQuiet = 505,
  kSymbolUiLevel = 512,
  kSymbolArchivePath = 524,
  kSymbolProgressPos = 528,
};

// SetSymbolValue results.
enum SetSymbolResult : int {
  kSymbolMissing = 0,
  kSymbolUnchanged = 1,
  kSymbolChanged = 2,
};

// ---- The symbol index ----------------------------------------------------

// Load-time preparation of one record: when it carries a 64-bit value, that
// value becomes its value, value64 is emptied and the flag cleared.
void PrepareSymbolRecord(Record& symbol);
// Prepares the record and appends it to the index (not yet sorted).
// 87 when the record is no "symb" record; 14 when the index cannot grow.
DWORD AddSymbolToIndex(SetupDatabase& db, Record& symbol);
// Sorts the index by name, ASCII case ignored, and rebuilds the number index
// from it. Lookups by name and by number need it after symbols were added.
void SortSymbolIndex(SetupDatabase& db);
// Empties both indexes (the records stay in the database).
void ClearSymbolIndex(SetupDatabase& db);
// Rebuilds the index from every "symb" record of the database (prepared,
// sorted): the loader's whole job for symbols in one call.
DWORD IndexSymbols(SetupDatabase& db);

// A new symbol record in the database, inserted where a sort of the index
// would put it (no sort of the whole index per symbol). Null (183 as
// last error) when a symbol of that name exists, 87 for an empty name, or the
// object store's error.
Record* CreateSymbol(SetupDatabase& db, uint32_t number, TextView name, TextView value, uint32_t flags = 0);

// An empty name gives null silently; an unknown one traces 0x7A03C (name).
Record* FindSymbolByName(const SetupDatabase& db, TextView name);
// Number 0 gives null silently; an unknown one traces 0x7A03D ("%u").
Record* FindSymbolByNumber(const SetupDatabase& db, uint32_t number);

// ---- Record fields -------------------------------------------------------

uint32_t SymbolNumber(const Record& symbol);
const std::wstring& SymbolName(const Record& symbol);
uint32_t SymbolFlags(const Record& symbol);
bool SymbolIsHidden(const Record& symbol);
void SetSymbolHidden(Record& symbol, bool hidden);

// The raw value for the current UI language, not expanded.
const std::wstring& GetSymbolText(const Record& symbol);

// ---- Reading expanded values ---------------------------------------------

// The symbol's value expanded into (first, last); 1 when the result is not
// empty. A null symbol leaves an empty buffer.
int ExpandSymbol(SetupDatabase& db, const Record* symbol, wchar_t* first, wchar_t* last);
int ExpandSymbol(SetupDatabase& db, uint32_t number, wchar_t* first, wchar_t* last);
// With indirect set, the named symbol's expansion is the name of the symbol
// to expand.
int ExpandSymbol(SetupDatabase& db, TextView name, bool indirect, wchar_t* first, wchar_t* last);

// The same as strings (up to 131071 characters, like ExpandToString).
std::wstring ExpandedSymbol(SetupDatabase& db, const Record* symbol);
std::wstring ExpandedSymbol(SetupDatabase& db, uint32_t number);
std::wstring ExpandedSymbol(SetupDatabase& db, TextView name, bool indirect = false);

// The expansion as a number: prefix 0x hexadecimal, a leading 0 octal, else
// decimal; 0 when empty or missing.
int32_t SymbolAsInteger(SetupDatabase& db, const Record* symbol);
int32_t SymbolAsInteger(SetupDatabase& db, uint32_t number);
uint32_t SymbolAsUnsigned(SetupDatabase& db, const Record* symbol);
uint32_t SymbolAsUnsigned(SetupDatabase& db, uint32_t number);
uint64_t SymbolAsInteger64(SetupDatabase& db, const Record* symbol);
uint64_t SymbolAsInteger64(SetupDatabase& db, uint32_t number);

// ---- Writing -------------------------------------------------------------

// 0 (kSymbolMissing) for a null symbol, 1 when the value was already equal
// (exact comparison), 2 when it changed. A null text is the empty string.
int SetSymbolValue(Record* symbol, TextView text);
int SetSymbolValue(SetupDatabase& db, uint32_t number, TextView text);
// With indirect set, the named symbol's expansion names the symbol to set.
int SetSymbolValue(SetupDatabase& db, TextView name, TextView text, bool indirect = false);

// Decimal forms.
int SetSymbolInteger(Record* symbol, int32_t value);
int SetSymbolInteger(SetupDatabase& db, uint32_t number, int32_t value);
int SetSymbolUnsigned(Record* symbol, uint32_t value);
int SetSymbolUnsigned(SetupDatabase& db, uint32_t number, uint32_t value);
int SetSymbolUnsigned64(Record* symbol, uint64_t value);
int SetSymbolUnsigned64(SetupDatabase& db, uint32_t number, uint64_t value);

// The content of a text file (a byte order mark decides the encoding, else
// codePage), without leading and trailing white space; a file that cannot be
// read stores the empty text. The read error goes to *error when given.
int SetSymbolFromFile(Record* symbol, const std::wstring& path, UINT codePage, DWORD* error = nullptr);

// Replaces symbol number's value by its own expansion, which is also left in
// (first, last). 1 when the symbol exists; a missing one leaves an empty
// buffer. A changed value is traced (not at all for a hidden symbol) and
// notified like SetSymbolValue, without its numbered side effects.
int ResolveSymbol(SetupDatabase& db, uint32_t number, wchar_t* first, wchar_t* last);

// ---- The watched target-folder symbol ------------------------------------

// The symbol whose changes update the target volume symbols (chosen by
// WatchTargetFolder); null clears the watch.
void SetWatchedSymbol(SetupDatabase& db, const Record* symbol);
Record* WatchedSymbol(SetupDatabase& db);

}  // namespace vel
