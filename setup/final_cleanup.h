#pragma once
// The final cleanup helper at the end of a committed removal: a running
// program cannot delete its own executable, its folder or files still open,
// so the paths that could not be deleted during the run (tracked paths in
// state -1) are handed to "VelDel.exe", written from the resource container
// (raw-data item 1) into the temporary folder and started with the block of
// cleanup/cleanup_block.h as its environment. It waits for this process to
// end and deletes what it was given.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "cleanup/cleanup_block.h"
#include "containers/object_store.h"

namespace vel {

// Raw-data id of the helper program in the resource container.
inline constexpr uint16_t kCleanupHelperResource = 1;

// Sorts the tracked paths by path ignoring case and, from the last to the
// first (the contents of a folder before the folder), appends every record
// in state -1 to the block, skipping a path equal (ignoring case) to the one
// taken before; "*" (retries) for the cached setup program (item id
// 0xFFFFFFFFFFFF0001) and for the product cache folder (409
// VelProductFolder, compared ignoring case and by short names). Each path
// taken is traced 0x76003; entries that do not fit the block are left out.
// Returns the number of entries in the block.
size_t FillCleanupBlock(SetupDatabase& db, CleanupBlock& block);

// The whole launch: the block ("U" with KeepMarkedItems, else "B") for this
// process; no entry: 0 and no helper. Otherwise the helper is written to
// "VelDel.exe" in 106 TempFolder (trace 0x7402F "%s|%lu": path, result; an
// empty TempFolder gives 3; a failure ends here with its error, so that no
// older file of that name is started), scheduled for deletion at the next system start (trace 0x76001),
// and started hidden in that folder without waiting: trace 0x7400A and 0, or
// trace 0x7C00E "%s|%lu" and the error.
DWORD LaunchFinalCleanup(SetupDatabase& db);

// A helper of an earlier removal may still be at work: it waits for its setup
// process, pauses and then deletes with retries for several seconds, and
// would delete what a new installation just put into the same product cache
// folder (an uninstall followed at once by an installation). A first
// installation therefore waits for every running "VelDel.exe" to end, for at
// most timeoutMs in all.
inline constexpr DWORD kEarlierCleanupWaitMs = 30000;
void WaitForEarlierCleanup(DWORD timeoutMs);

}  // namespace vel
