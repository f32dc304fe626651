/*
 * Hands the paths that a removal could not delete to a helper process that outlives this one.
 * LaunchFinalCleanup drives the work: FillCleanupBlock picks the paths out of the tracked list,
 * and the helper is written and started only when the block has entries. WaitForEarlierCleanup
 * serves a later run, which recognises a helper still at work by the same file name.
 */
#include "setup/final_cleanup.h"

#include <string>

#include "cleanup/cleanup_launch.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_localized.h"
#include "items/tracked_paths.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/path_resolve.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "setup/process_find.h"
#include "setup/run_state.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolTempFolder = 106;
constexpr uint32_t kSymbolProductFolder = 409;  // VelProductFolder
constexpr const wchar_t* kHelperName = L"VelDel.exe";

// Held until this process has ended: the helper retries them.
bool HeldUntilExit(const Record& tracked, const std::wstring& productFolder) {
  if (Get(tracked, rec::fsta::ItemRef) == kTrackedSetupProgram) return true;
  const std::wstring& path = Get(tracked, rec::fsta::Path);
  // An empty folder symbol matches nothing, so no path is compared with an empty string.
  return !productFolder.empty() && SamePath(path, productFolder);
}

}  // namespace

size_t FillCleanupBlock(SetupDatabase& db, CleanupBlock& block) {
  // The list itself is reordered. Paths that differ only in case become neighbours, so the loop
  // finds duplicates by looking at one predecessor.
  db.trackedPaths.Sort([](const Record* a, const Record* b) {
    return CompareIgnoreCase(Get(*a, rec::fsta::Path), Get(*b, rec::fsta::Path));
  });
  const std::wstring productFolder = ExpandedSymbol(db, kSymbolProductFolder);
  const PtrList<Record>& list = db.trackedPaths;
  // Holds an address, not a copy: the loop must not change or purge the records.
  const std::wstring* previous = nullptr;
  // Tests before decrementing, as the index is unsigned: a count of 3 visits 2, 1, 0 and an empty
  // list nothing.
  for (size_t i = list.Count(); i-- > 0;) {
    const Record& tracked = *list.Get(i);
    if (TrackStateOf(tracked) != kTrackDeleteFailed) continue;
    const std::wstring& path = Get(tracked, rec::fsta::Path);
    if (path.empty() || (previous && EqualIgnoreCase(path, *previous))) continue;
    previous = &path;
    TraceArgs(kTraceCleanupPath, path.c_str());
    block.AddPath(path, HeldUntilExit(tracked, productFolder));  // what does not fit is left out
  }
  return block.entries();
}

DWORD LaunchFinalCleanup(SetupDatabase& db) {
  CleanupBlock block(GetCurrentProcessId(), CurrentKeepMarkedItems() == 0);
  if (FillCleanupBlock(db, block) == 0) return 0;

  const std::wstring folder = ExpandedSymbol(db, kSymbolTempFolder);
  const std::wstring helper = JoinPath(folder, kHelperName);
  // Without a temporary folder the helper would land in the working folder.
  DWORD written = folder.empty() ? ERROR_PATH_NOT_FOUND : ExtractResourceFile(kCleanupHelperResource, helper.c_str());
  TraceFormat(kTraceCleanupHelperWritten, helper.c_str(), static_cast<unsigned long>(written));
  if (written) return written;
  TraceArgs(kTraceHelperDeleteAtRestart, helper.c_str());
  // The result is not checked: if scheduling fails, the cleanup still starts.
  MoveFileExW(helper.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

  if (DWORD error = StartCleanupHelper(helper, folder, block)) {
    TraceFormat(kTraceCleanupStartFailed, helper.c_str(), static_cast<unsigned long>(error));
    return error;
  }
  TraceArgs(kTraceCleanupStarted, helper.c_str());
  return 0;
}

void WaitForEarlierCleanup(DWORD timeoutMs) {
  // One deadline covers all helpers: with 30000 ms, a first helper that ends after 12000 leaves
  // 18000 for the next.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    ProcessInfo helper;
    if (!FindProcessByName(TextView(kHelperName), helper)) return;
    const ULONGLONG now = GetTickCount64();
    // Must precede the subtraction below, which would wrap around once the deadline has passed.
    if (now >= deadline) return;
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, helper.processId));
    // A helper that cannot be waited for is not waited for.
    if (!process || WaitForSingleObject(process.get(), static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) return;
  }
}

}  // namespace vel
