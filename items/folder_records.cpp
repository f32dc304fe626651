/*
 * Gives every folder record its path and puts the folder list in path order. Each path comes from
 * the folder's symbol, is cleaned and checked, and is then stored in both the symbol and the
 * record. The list is sorted only once all paths are fixed, because the sort key is the path
 * itself.
 */
#include "items/folder_records.h"

#include <algorithm>
#include <vector>

#include "runtime/path_checks.h"
#include "runtime/path_sanitize.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"

namespace vel {

FolderRuntime& FolderFields(Record& folder) { return ItemFieldsAs<FolderRuntime>(folder); }

Record* ParentFolder(Record& folder) { return FolderFields(folder).parent; }

bool ResolveFolderPath(SetupDatabase& db, Record& folder) {
  const std::wstring& symbolName = Get(folder, rec::fldr::FolderSymbol);
  uint64_t parentId = Get(folder, rec::fldr::ParentRef);
  // Id 0 means a folder without a parent; a nonzero id with a null pointer is a link that indexing
  // could not resolve.
  if (parentId != 0 && !ParentFolder(folder)) {
    TraceFormat(kTraceParentMissing, symbolName.c_str(), parentId);
    return false;
  }
  // This return leaves the symbol's value untouched as well.
  if (!Get(folder, rec::fldr::FolderPath).empty() && InstallStateOf(folder) > 0) return true;
  Record* symbol = FindSymbolByName(db, symbolName);
  if (!symbol) {
    TraceArgs(kTraceSymbolUndefined, symbolName.c_str());
    return false;
  }
  std::wstring path = ExpandedSymbol(db, symbol);
  SanitizePath(path, kSanitizeReplace);
  // A folder that names a place is a full path on a volume; a relative one
  // would be resolved against the current folder of the run.
  if (!path.empty() && !IsAbsoluteVolumePath(path)) {
    TraceArgs(kTraceFolderRefused, symbolName.c_str(), path.c_str());
    return false;
  }
  // The symbol receives the cleaned path, so it agrees with FolderPath. This and the trace must
  // come before the move below, which empties the local string.
  SetSymbolValue(symbol, path);
  TraceArgs(kTraceFolderResolved, symbolName.c_str(), path.c_str());
  Set(folder, rec::fldr::FolderPath, std::move(path));
  return true;
}

bool ResolveFolderPaths(SetupDatabase& db) {
  // Sorts a copy of the pointers, so the database's own list keeps its order if a folder fails.
  std::vector<Record*> bySymbol(db.folders.begin(), db.folders.end());
  std::stable_sort(bySymbol.begin(), bySymbol.end(), [](const Record* a, const Record* b) {
    return CompareIgnoreCase(Get(*a, rec::fldr::FolderSymbol), Get(*b, rec::fldr::FolderSymbol)) < 0;
  });
  for (Record* folder : bySymbol) {
    if (!ResolveFolderPath(db, *folder)) return false;
  }
  db.folders.Sort([](const Record* a, const Record* b) {
    return CompareIgnoreCase(Get(*a, rec::fldr::FolderPath), Get(*b, rec::fldr::FolderPath));
  });
  return true;
}

}  // namespace vel
