#pragma once
// Backup copies for restore-on-uninstall: a file whose removal restores what
// the installation replaced (RemoveAction -4) has the existing file copied to
// "<VelProductFolder>\<record id>._bu" before it is replaced. The copy is
// owned by the installation (a tracked path in state 4) and lives until the
// uninstall restores and deletes it.
#include "containers/object_store.h"

namespace vel {

inline constexpr uint32_t kSymbolProductFolder = 409;  // VelProductFolder

// Only for RemoveAction -4, FileFlags without 0x10 and 0x40, and an
// existing target: copies it (not over an existing backup); success traces
// 0x74029 (target, backup), sets BackupPath and tracks the backup; failure
// traces 0x7A033 "%s|%s|%lu" (error 3 without a product cache folder, whose
// absence would put the copy in the drive's root). A missing target traces
// 0x72061. In each of these cases FileFlags bit 4 is set, so the backup is
// attempted once.
void BackupBeforeReplace(SetupDatabase& db, Record& file);

}  // namespace vel
