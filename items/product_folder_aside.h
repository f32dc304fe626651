#pragma once
// The product cache folder (409 VelProductFolder) during a first
// installation: set aside as "<VelProductFolder>._rb" when the run starts, so
// that the run fills a fresh folder; on success the set-aside copy is
// deleted, on failure the run's folder is removed and the copy moved back.
// The paths live in the product record's run-time fields (ProductRuntime).
#include <windows.h>

#include "containers/object_store.h"

namespace vel {

// Moves the folder to its "._rb" name (both expanded and cleaned); trace
// 0x74045 "%s|%s" and both paths remembered. A folder that does not exist
// (2, 3) is silent: only the folder is remembered, so that a rollback removes
// what the run creates there. Other errors trace 0x7A04A "%s|%s|%lu". 87
// without a product record. Returns the move's error.
DWORD SetProductFolderAside(SetupDatabase& db);

// Rollback: removes the run's product folder with its contents (0x74047, or
// 0x7A04C "%s|%lu"), then moves the set-aside copy back (0x74048 "%s|%s", or
// 0x7A04D "%s|%s|%lu"); returns the move's error (the removal's when nothing
// was set aside). Nothing to do without a remembered folder: 0.
DWORD RestoreProductFolder(SetupDatabase& db);

// Success: removes the set-aside copy with its contents (0x74046, or 0x7A04B
// "%s|%lu"). 0 when nothing was set aside.
DWORD DiscardProductFolderAside(SetupDatabase& db);

}  // namespace vel
