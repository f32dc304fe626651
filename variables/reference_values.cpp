/*
 * Produces the text of a single reference, with the first character of its name selecting a
 * handler from a table. Handlers write into the cells from first to last inclusive and return the
 * end of the text, so a result equal to first means empty. Those that expand further text call
 * ExpandText with a depth one higher and the same abort flag, so that nested references share one
 * state. The record lookups at the end also serve other code, and the file lookup depends on the
 * order SortFileIndex sets up.
 */
#include "variables/reference_values.h"

#include <windows.h>

#include <string>

#include "containers/record_types.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "variables/registry_text.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

using KindHandler = wchar_t* (*)(const ReferenceContext& context, const wchar_t* rest, wchar_t* first, wchar_t* last);

// The common way to report no value: empty text, with the end at first. A null or reversed range
// is left unwritten.
wchar_t* Terminate(wchar_t* first, wchar_t* last) {
  if (first && first <= last) *first = 0;
  return first;
}

// The count includes the cell for the terminator, as last is itself writable: first equal to last
// gives 1.
size_t CellsLeft(wchar_t* first, wchar_t* last) {
  return first && first <= last ? static_cast<size_t>(last - first) + 1 : 0;
}

// "!": the rest of the name, already expanded.
wchar_t* LiteralText(const ReferenceContext&, const wchar_t* rest, wchar_t* first, wchar_t* last) {
  return CopyText(first, last, rest);
}

// "?": the raw value of the named symbol.
wchar_t* RawSymbolValue(const ReferenceContext& context, const wchar_t* rest, wchar_t* first, wchar_t* last) {
  const Record* symbol = context.db ? FindSymbolByName(*context.db, rest) : nullptr;
  // The text is copied without expansion, so references inside it stay as written, unlike in
  // SymbolValue.
  return symbol ? CopyText(first, last, GetSymbolText(*symbol)) : Terminate(first, last);
}

// "%": an environment variable; nothing when it does not fit.
wchar_t* EnvironmentValue(const ReferenceContext&, const wchar_t* rest, wchar_t* first, wchar_t* last) {
  size_t cells = CellsLeft(first, last);
  if (cells == 0) return first;
  DWORD length = GetEnvironmentVariableW(rest, first, static_cast<DWORD>(cells));
  // A length of at least cells is the size needed and not a count of characters written, so it
  // must not be added to first.
  if (length == 0 || length >= cells) return Terminate(first, last);
  return first + length;
}

// "#": "file?section?key" reads an INI value; anything else names a file
// record, whose stored path is the value.
wchar_t* IniOrFileValue(const ReferenceContext& context, const wchar_t* rest, wchar_t* first, wchar_t* last) {
  std::wstring_view text(rest);
  size_t mark = text.find(L'?');
  if (mark == std::wstring_view::npos) {
    const Record* file = context.db ? FindFileByKey(*context.db, text) : nullptr;
    return file ? CopyText(first, last, Get(*file, rec::file::TargetPath)) : Terminate(first, last);
  }
  std::wstring path(text.substr(0, mark));
  std::wstring_view after = text.substr(mark + 1);
  // For "C:\a.ini?Main?Lang" the first mark is at 8, the rest is "Main?Lang" and second is 4,
  // giving section "Main" and key "Lang". Without a second "?" the whole rest is the section and
  // the key is empty.
  size_t second = after.find(L'?');
  std::wstring section(after.substr(0, second));
  std::wstring key(second == std::wstring_view::npos ? std::wstring_view() : after.substr(second + 1));
  size_t cells = CellsLeft(first, last);
  if (cells == 0) return first;
  // The key is passed as a string even when empty, since a null key would ask for the list of key
  // names.
  DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", first, static_cast<DWORD>(cells),
                                          path.c_str());
  // Unlike the environment call, this one cuts a long value to fit and returns the count it
  // stored, so the sum always stays inside the buffer.
  return first + length;
}

// "$" without "(": the folder of the named component: its folder text names
// a symbol, whose value is expanded.
wchar_t* ComponentFolder(const ReferenceContext& context, const wchar_t* rest, wchar_t* first, wchar_t* last) {
  const Record* component = context.db ? FindComponentByName(*context.db, rest) : nullptr;
  if (!component) return Terminate(first, last);
  const std::wstring& folder = Get(*component, rec::cmp9::Folder);
  if (folder.empty()) return Terminate(first, last);
  // The folder text is expanded into a buffer of its own because the result is a symbol name and
  // not yet the value. If it gives "ProgramFilesFolder", that symbol's text is what gets expanded
  // into the caller's buffer.
  wchar_t name[kExpandNameCells];
  ExpandText(context.db, folder.c_str(), nullptr, name, BufferLast(name), nullptr, nullptr, context.depth + 1,
             context.abort);
  const Record* symbol = FindSymbolByName(*context.db, name);
  // An abort during the first expansion makes the name unreliable, so the second is not started.
  // context.abort must point to a flag here.
  if (!symbol || *context.abort) return Terminate(first, last);
  return ExpandText(context.db, GetSymbolText(*symbol).c_str(), nullptr, first, last, nullptr, nullptr,
                    context.depth + 1, context.abort);
}

// "@": a registry value.
wchar_t* RegistryValue(const ReferenceContext&, const wchar_t* rest, wchar_t* first, wchar_t* last) {
  return RegistryReferenceValue(rest, first, last);
}

// Anything else: the symbol named by the whole name, expanded.
wchar_t* SymbolValue(const ReferenceContext& context, const wchar_t* name, wchar_t* first, wchar_t* last) {
  const Record* symbol = context.db ? FindSymbolByName(*context.db, name) : nullptr;
  if (!symbol) return Terminate(first, last);
  return ExpandText(context.db, GetSymbolText(*symbol).c_str(), nullptr, first, last, nullptr, nullptr,
                    context.depth + 1, context.abort);
}

// Pairs a lead character with its handler; a new kind of reference needs a row and a function of
// the KindHandler form.
struct ReferenceKind {
  wchar_t lead;
  KindHandler handler;
};

// "$" with "(" is a function call, handled by the expander itself.
constexpr ReferenceKind kReferenceKinds[] = {
    {L'!', LiteralText},      {L'?', RawSymbolValue}, {L'%', EnvironmentValue},
    {L'#', IniOrFileValue},   {L'$', ComponentFolder}, {L'@', RegistryValue},
};

}  // namespace

wchar_t* ReferenceValue(const ReferenceContext& context, const wchar_t* name, wchar_t* first, wchar_t* last) {
  for (const ReferenceKind& kind : kReferenceKinds) {
    // The lead character is cut off before the handler sees the name. An empty name matches no row
    // and goes on to the symbol lookup.
    if (name[0] == kind.lead) return kind.handler(context, name + 1, first, last);
  }
  return SymbolValue(context, name, first, last);
}

// The one source of the key for both sorting and searching, so the two cannot drift apart.
const std::wstring& FileKey(const Record& file) { return Get(file, rec::file::AuthoredName); }

Record* FindFileByKey(const SetupDatabase& db, TextView key) {
  // The search needs db.files sorted by this same comparison; after keys are added or changed,
  // SortFileIndex must run again or existing files may be missed. Case is ignored, so "Setup.ini"
  // finds "SETUP.INI".
  ptrdiff_t index = db.files.BinarySearch(
      key, [](const TextView& k, const Record* item) { return CompareIgnoreCase(k, FileKey(*item)); });
  return index < 0 ? nullptr : db.files.Get(static_cast<size_t>(index));
}

void SortFileIndex(SetupDatabase& db) {
  db.files.Sort([](const Record* a, const Record* b) { return CompareIgnoreCase(FileKey(*a), FileKey(*b)); });
}

Record* FindComponentByName(SetupDatabase& db, TextView name) {
  if (name.empty()) return nullptr;
  Record* found = nullptr;
  // Walks the component records one by one, so it needs no sorted index; returning false ends the
  // walk, and the first of several equal names wins.
  ForEachRecord(db, rec::cmp9::kTag, [&](Record& record) {
    if (!EqualIgnoreCase(Get(record, rec::cmp9::Name), name)) return true;
    found = &record;
    return false;
  });
  return found;
}

}  // namespace vel
