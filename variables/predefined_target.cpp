/*
 * Keeps the volume symbols in step with the folder symbol being watched. WatchTargetFolder chooses
 * that symbol and UpdateTargetVolume recomputes from it, sharing the database's watched symbol and
 * the hooks in TargetVolume.
 */
#include "variables/predefined_target.h"

#include <string>

#include "runtime/folder_ops.h"
#include "runtime/path_parts.h"
#include "variables/predefined_symbols.h"
#include "variables/symbols.h"

namespace vel {

TargetVolumeHost& TargetVolume() {
  // One instance serves all callers, so hooks set through the returned reference stay in force.
  static TargetVolumeHost host;
  return host;
}

void WatchTargetFolder(SetupDatabase& db) {
  std::wstring name = ExpandedSymbol(db, predefined::kPrimaryFolder);
  SetWatchedSymbol(db, name.empty() ? nullptr : FindSymbolByName(db, name));
  UpdateTargetVolume(db);
}

void UpdateTargetVolume(SetupDatabase& db) {
  Record* watched = WatchedSymbol(db);
  if (!watched) return;
  std::wstring folder = ExpandedSymbol(db, watched);
  std::wstring root(PathRoot(folder));
  DiskSpace space;
  // DiskFreeSpace returns 0 on success; an empty root skips the query.
  uint64_t freeBytes = !root.empty() && DiskFreeSpace(root, space) == 0 ? space.freeToCaller : 0;
  uint64_t required = TargetVolume().requiredBytes ? TargetVolume().requiredBytes() : 0;
  if (TargetVolume().freeSpaceChanged) TargetVolume().freeSpaceChanged(freeBytes);
  SetSymbolValue(db, predefined::kPrimaryVolumePath, root);
  SetSymbolUnsigned64(db, predefined::kPrimaryVolumeSpaceAvailable, freeBytes);
  // The comparison prevents unsigned wrap-around: 5 free and 8 required give 0.
  SetSymbolUnsigned64(db, predefined::kPrimaryVolumeSpaceRemaining, freeBytes > required ? freeBytes - required : 0);
}

}  // namespace vel
