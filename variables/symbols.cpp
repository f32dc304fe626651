#include "variables/symbols.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/record_types.h"
#include "runtime/char_class.h"
#include "runtime/number_text.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "runtime/text_file.h"
#include "runtime/trace_log.h"
#include "variables/symbol_notify.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// Cells for a number's expansion (SymbolAs*) and a name's (indirection).
constexpr size_t kNumberCells = 1024;

// A symbol with its name folded to lower case in one shared block: the
// comparisons of the sort then read one small block in place of every
// record's fields, which at 100,000 symbols made the sort cost more than
// reading the whole database. Comparing folded names as they are is the
// same as comparing the names with ASCII case ignored.
struct FoldedName {
  size_t offset;
  size_t length;
  Record* symbol;
};

// Sorts the name index in place; symbols with equal names keep the order in
// which they were listed.
void SortByName(PtrList<Record>& symbols) {
  std::vector<FoldedName> names;
  names.reserve(symbols.Count());
  std::wstring folded;
  for (Record* symbol : symbols) {
    const std::wstring& name = SymbolName(*symbol);
    names.push_back({folded.size(), name.size(), symbol});
    for (wchar_t c : name) folded.push_back(ToLowerAscii(c));
  }
  const std::wstring_view all(folded);
  std::stable_sort(names.begin(), names.end(), [all](const FoldedName& a, const FoldedName& b) {
    return all.substr(a.offset, a.length) < all.substr(b.offset, b.length);
  });
  symbols.Free();
  symbols.SetCapacity(static_cast<uint32_t>(names.size()));
  for (const FoldedName& entry : names) symbols.Append(entry.symbol);
}

// The number index from the sorted name index: for each non-zero number the
// symbol that comes first by name, which is the one a scan of the name index
// would meet first.
void RebuildNumberIndex(SetupDatabase& db) {
  db.symbolsByNumber.Free();
  std::vector<std::pair<uint32_t, uint32_t>> numbered;  // number, place in the name index
  for (uint32_t i = 0; i < db.symbols.Count(); ++i) {
    if (uint32_t number = SymbolNumber(*db.symbols.Get(i))) numbered.emplace_back(number, i);
  }
  std::sort(numbered.begin(), numbered.end());
  db.symbolsByNumber.SetCapacity(static_cast<uint32_t>(numbered.size()));
  for (size_t k = 0; k < numbered.size(); ++k) {
    if (k > 0 && numbered[k].first == numbered[k - 1].first) continue;
    db.symbolsByNumber.Append(db.symbols.Get(numbered[k].second));
  }
}

// The first place in a sorted list whose item does not come before the key.
template <class Before>
size_t LowerBound(const PtrList<Record>& list, Before before) {
  size_t low = 0, high = list.Count();
  while (low < high) {
    const size_t probe = low + (high - low) / 2;
    if (before(*list.Get(probe))) {
      low = probe + 1;
    } else {
      high = probe;
    }
  }
  return low;
}

// A symbol whose name no indexed symbol has, put where a stable sort of the
// whole index would put it: in front of the first name that sorts after its
// own, and into the number index when no symbol of its number comes before
// it by name. One insertion in place of a sort of everything: a package that
// creates thousands of symbols at run time would otherwise sort the index
// once per symbol.
bool InsertIntoIndex(SetupDatabase& db, Record& symbol) {
  const std::wstring& name = SymbolName(symbol);
  const size_t place =
      LowerBound(db.symbols, [&](const Record& item) { return CompareIgnoreCase(SymbolName(item), name) < 0; });
  if (!db.symbols.InsertAt(place, &symbol)) return false;
  const uint32_t number = SymbolNumber(symbol);
  if (number == 0) return true;
  PtrList<Record>& byNumber = db.symbolsByNumber;
  const size_t slot = LowerBound(byNumber, [&](const Record& item) { return SymbolNumber(item) < number; });
  Record* holder = byNumber.Get(slot);
  if (holder && SymbolNumber(*holder) == number) {
    // Taking the holder's cell needs no room.
    if (CompareIgnoreCase(name, SymbolName(*holder)) < 0) {
      byNumber.RemoveAt(slot);
      byNumber.InsertAt(slot, &symbol);
    }
    return true;
  }
  if (byNumber.InsertAt(slot, &symbol)) return true;
  db.symbols.RemoveAt(place);
  return false;
}

// The progress texts and counters change too often to be traced.
bool IsUntracedNumber(uint32_t number) {
  return number == kSymbolActionItem || number == kSymbolActionName || number == kSymbolProgress ||
         number == kSymbolProgressPos;
}

LocalizedText& ValueOf(Record& symbol) { return Mutable(symbol, rec::symb::Value); }

// The symbol named by the expansion of the symbol called name.
Record* IndirectSymbol(SetupDatabase& db, TextView name) {
  wchar_t target[kExpandNameCells];
  ExpandSymbol(db, name, false, target, BufferLast(target));
  return FindSymbolByName(db, target);
}

struct WatchedSymbolState {
  const SetupDatabase* db = nullptr;
  uint64_t id = 0;
};
WatchedSymbolState& Watch() {
  static WatchedSymbolState state;
  return state;
}

// Step 6 of a change: the side effects of the numbered symbols.
void ApplyNumberedSideEffects(Record& symbol, const std::wstring& text) {
  SetupDatabase* db = symbol.owner;
  if (!db) return;
  switch (SymbolNumber(symbol)) {
    case kSymbolQuiet: {
      uint32_t quiet = TextToUInt32(text.c_str(), nullptr, 0);
      int32_t level = 4 - static_cast<int32_t>(quiet);
      SetSymbolInteger(*db, kSymbolUiLevel, level == 4 ? 5 : level);
      if (Host().quietLevelChanged) Host().quietLevelChanged(quiet);
      break;
    }
    case kSymbolPrimaryFolder:
      if (Host().primaryFolderChanged) Host().primaryFolderChanged(*db);
      break;
    case kSymbolArchivePath:
      if (!text.empty() && Host().archivePathChanged) Host().archivePathChanged(text.c_str());
      break;
    default:
      break;
  }
}

// Stores a changed value and tells the listeners; the listeners get a copy,
// which stays valid even when one of them writes the symbol again.
void StoreAndNotify(Record& symbol, std::wstring text) {
  ValueOf(symbol).defaultText = text;
  NotifySymbolChanged(symbol, text.c_str());
}

}  // namespace

// ---- The symbol index ----------------------------------------------------

void PrepareSymbolRecord(Record& symbol) {
  uint32_t flags = Get(symbol, rec::symb::SymbolFlags);
  if (!(flags & kSymbolHasValue64)) return;
  // This engine is the 64-bit build: the 64-bit value wins, once.
  SwapLocalizedText(Mutable(symbol, rec::symb::Value), Mutable(symbol, rec::symb::Value64));
  Mutable(symbol, rec::symb::Value64) = LocalizedText{};
  Set(symbol, rec::symb::SymbolFlags, flags & ~kSymbolHasValue64);
}

DWORD AddSymbolToIndex(SetupDatabase& db, Record& symbol) {
  if (!IsRecordOf(&symbol, rec::symb::kTag)) return ERROR_INVALID_PARAMETER;
  PrepareSymbolRecord(symbol);
  return db.symbols.Append(&symbol) ? 0 : ERROR_OUTOFMEMORY;
}

void SortSymbolIndex(SetupDatabase& db) {
  SortByName(db.symbols);
  RebuildNumberIndex(db);
}

void ClearSymbolIndex(SetupDatabase& db) {
  db.symbols.Free();
  db.symbolsByNumber.Free();
}

DWORD IndexSymbols(SetupDatabase& db) {
  ClearSymbolIndex(db);
  DWORD error = 0;
  ForEachRecord(db, rec::symb::kTag, [&](Record& record) {
    error = AddSymbolToIndex(db, record);
    return error == 0;
  });
  SortSymbolIndex(db);
  return error;
}

Record* CreateSymbol(SetupDatabase& db, uint32_t number, TextView name, TextView value, uint32_t flags) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ptrdiff_t existing = db.symbols.BinarySearch(name, [](const TextView& key, const Record* item) {
    return CompareIgnoreCase(key, SymbolName(*item));
  });
  if (existing >= 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return nullptr;
  }
  RecordPtr record = CreateRecord(db, rec::symb::kTag, NewRecordId());
  if (!record) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return nullptr;
  }
  Set(*record, rec::symb::Number, number);
  Set(*record, rec::symb::SymbolFlags, flags & ~kSymbolHasValue64);
  Set(*record, rec::symb::Name, std::wstring(name));
  Mutable(*record, rec::symb::Value).defaultText.assign(value);
  Record* raw = record.get();
  if (DWORD error = InsertRecord(db, record)) {
    SetLastError(error);
    return nullptr;
  }
  if (!InsertIntoIndex(db, *raw)) {
    RemoveRecord(db, raw);
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  return raw;
}

Record* FindSymbolByName(const SetupDatabase& db, TextView name) {
  if (name.empty()) return nullptr;
  ptrdiff_t index = db.symbols.BinarySearch(name, [](const TextView& key, const Record* item) {
    return CompareIgnoreCase(key, SymbolName(*item));
  });
  if (index < 0) {
    std::wstring text(name);
    TraceArgs(kTraceUnknownSymbolName, text.c_str());
    return nullptr;
  }
  return db.symbols.Get(static_cast<size_t>(index));
}

Record* FindSymbolByNumber(const SetupDatabase& db, uint32_t number) {
  if (number == 0) return nullptr;
  ptrdiff_t index = db.symbolsByNumber.BinarySearch(number, [](uint32_t key, const Record* item) {
    uint32_t other = SymbolNumber(*item);
    return key < other ? -1 : key > other ? 1 : 0;
  });
  if (index >= 0) return db.symbolsByNumber.Get(static_cast<size_t>(index));
  TraceFormat(kTraceUnknownSymbolNumber, number);
  return nullptr;
}

// ---- Record fields -------------------------------------------------------

uint32_t SymbolNumber(const Record& symbol) { return Get(symbol, rec::symb::Number); }
const std::wstring& SymbolName(const Record& symbol) { return Get(symbol, rec::symb::Name); }
uint32_t SymbolFlags(const Record& symbol) { return Get(symbol, rec::symb::SymbolFlags); }
bool SymbolIsHidden(const Record& symbol) { return (SymbolFlags(symbol) & kSymbolHidden) != 0; }

void SetSymbolHidden(Record& symbol, bool hidden) {
  uint32_t flags = SymbolFlags(symbol);
  Set(symbol, rec::symb::SymbolFlags, hidden ? flags | kSymbolHidden : flags & ~kSymbolHidden);
}

const std::wstring& GetSymbolText(const Record& symbol) {
  return LocalizedTextFor(Get(symbol, rec::symb::Value), HostUiLanguage());
}

// ---- Reading expanded values ---------------------------------------------

int ExpandSymbol(SetupDatabase& db, const Record* symbol, wchar_t* first, wchar_t* last) {
  if (!symbol) {
    if (first && first <= last) *first = 0;
    return 0;
  }
  wchar_t* end = ExpandText(db, GetSymbolText(*symbol).c_str(), first, last);
  return end != first ? 1 : 0;
}

int ExpandSymbol(SetupDatabase& db, uint32_t number, wchar_t* first, wchar_t* last) {
  return ExpandSymbol(db, FindSymbolByNumber(db, number), first, last);
}

int ExpandSymbol(SetupDatabase& db, TextView name, bool indirect, wchar_t* first, wchar_t* last) {
  return ExpandSymbol(db, indirect ? IndirectSymbol(db, name) : FindSymbolByName(db, name), first, last);
}

std::wstring ExpandedSymbol(SetupDatabase& db, const Record* symbol) {
  return symbol ? ExpandToString(db, GetSymbolText(*symbol)) : std::wstring();
}

std::wstring ExpandedSymbol(SetupDatabase& db, uint32_t number) {
  return ExpandedSymbol(db, FindSymbolByNumber(db, number));
}

std::wstring ExpandedSymbol(SetupDatabase& db, TextView name, bool indirect) {
  return ExpandedSymbol(db, indirect ? IndirectSymbol(db, name) : FindSymbolByName(db, name));
}

int32_t SymbolAsInteger(SetupDatabase& db, const Record* symbol) {
  wchar_t text[kNumberCells];
  ExpandSymbol(db, symbol, text, BufferLast(text));
  return TextToInt32(text, nullptr, 0);
}
int32_t SymbolAsInteger(SetupDatabase& db, uint32_t number) {
  return SymbolAsInteger(db, FindSymbolByNumber(db, number));
}

uint32_t SymbolAsUnsigned(SetupDatabase& db, const Record* symbol) {
  wchar_t text[kNumberCells];
  ExpandSymbol(db, symbol, text, BufferLast(text));
  return TextToUInt32(text, nullptr, 0);
}
uint32_t SymbolAsUnsigned(SetupDatabase& db, uint32_t number) {
  return SymbolAsUnsigned(db, FindSymbolByNumber(db, number));
}

uint64_t SymbolAsInteger64(SetupDatabase& db, const Record* symbol) {
  wchar_t text[kNumberCells];
  ExpandSymbol(db, symbol, text, BufferLast(text));
  return TextToUInt64(text, nullptr, 0);
}
uint64_t SymbolAsInteger64(SetupDatabase& db, uint32_t number) {
  return SymbolAsInteger64(db, FindSymbolByNumber(db, number));
}

// ---- Writing -------------------------------------------------------------

int SetSymbolValue(Record* symbol, TextView text) {
  if (!symbol || !IsRecordOf(symbol, rec::symb::kTag)) return kSymbolMissing;
  // Copied first: the text may be one of the symbol's own language texts,
  // which collapsing moves or frees.
  std::wstring next(text);
  LocalizedText& value = ValueOf(*symbol);
  ResolveLocalizedText(value, HostUiLanguage());
  if (value.defaultText == next) return kSymbolUnchanged;

  if (!IsUntracedNumber(SymbolNumber(*symbol))) {
    bool hidden = SymbolIsHidden(*symbol);
    TraceArgs(kTraceSymbolChanged, SymbolName(*symbol).c_str(), HiddenOr(hidden, value.defaultText.c_str()),
              HiddenOr(hidden, next.c_str()));
  }
  StoreAndNotify(*symbol, next);
  ApplyNumberedSideEffects(*symbol, next);
  if (symbol->owner && WatchedSymbol(*symbol->owner) == symbol && Host().watchedFolderChanged) {
    Host().watchedFolderChanged(*symbol->owner);
  }
  return kSymbolChanged;
}

int SetSymbolValue(SetupDatabase& db, uint32_t number, TextView text) {
  return SetSymbolValue(FindSymbolByNumber(db, number), text);
}

int SetSymbolValue(SetupDatabase& db, TextView name, TextView text, bool indirect) {
  return SetSymbolValue(indirect ? IndirectSymbol(db, name) : FindSymbolByName(db, name), text);
}

int SetSymbolInteger(Record* symbol, int32_t value) {
  wchar_t text[16];
  Int32ToText(text, BufferLast(text), value);
  return SetSymbolValue(symbol, text);
}
int SetSymbolInteger(SetupDatabase& db, uint32_t number, int32_t value) {
  return SetSymbolInteger(FindSymbolByNumber(db, number), value);
}

int SetSymbolUnsigned(Record* symbol, uint32_t value) {
  wchar_t text[16];
  UInt32ToText(text, BufferLast(text), value);
  return SetSymbolValue(symbol, text);
}
int SetSymbolUnsigned(SetupDatabase& db, uint32_t number, uint32_t value) {
  return SetSymbolUnsigned(FindSymbolByNumber(db, number), value);
}

int SetSymbolUnsigned64(Record* symbol, uint64_t value) {
  wchar_t text[24];
  UInt64ToText(text, BufferLast(text), value);
  return SetSymbolValue(symbol, text);
}
int SetSymbolUnsigned64(SetupDatabase& db, uint32_t number, uint64_t value) {
  return SetSymbolUnsigned64(FindSymbolByNumber(db, number), value);
}

int SetSymbolFromFile(Record* symbol, const std::wstring& path, UINT codePage, DWORD* error) {
  std::wstring text;
  DWORD status = ReadTextFile(path, codePage, text);
  if (error) *error = status;
  if (status != 0) text.clear();
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  return SetSymbolValue(symbol, TextView(text.data() + begin, end - begin));
}

int ResolveSymbol(SetupDatabase& db, uint32_t number, wchar_t* first, wchar_t* last) {
  Record* symbol = FindSymbolByNumber(db, number);
  if (!symbol) {
    if (first && first <= last) *first = 0;
    return 0;
  }
  LocalizedText& value = ValueOf(*symbol);
  ResolveLocalizedText(value, HostUiLanguage());
  wchar_t* end = ExpandText(db, value.defaultText.c_str(), first, last);
  std::wstring_view result(first ? first : L"", first ? static_cast<size_t>(end - first) : 0);
  if (result == std::wstring_view(value.defaultText)) return 1;
  if (!SymbolIsHidden(*symbol)) {
    std::wstring next(result);
    TraceArgs(kTraceSymbolChanged, SymbolName(*symbol).c_str(), value.defaultText.c_str(), next.c_str());
  }
  StoreAndNotify(*symbol, std::wstring(result));
  return 1;
}

// ---- The watched target-folder symbol ------------------------------------

void SetWatchedSymbol(SetupDatabase& db, const Record* symbol) {
  Watch().db = symbol ? &db : nullptr;
  Watch().id = symbol ? symbol->id : 0;
}

Record* WatchedSymbol(SetupDatabase& db) {
  if (Watch().db != &db || Watch().id == 0) return nullptr;
  return FindRecord(db, Watch().id, rec::symb::kTag);
}

}  // namespace vel
