/*
 * Ends a run by committing it or by rolling it back. FinishRun chooses the branch from
 * InstallStatus, and both branches settle the journal first, then close the interface, and only
 * then deal with the tracked paths. The steps that both outcomes share follow: the font broadcast,
 * the restart of closed applications, the final run phase and the reboot decision.
 */
#include "setup/finish_run.h"

#include <windows.h>

#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/product_records.h"
#include "external/extension_library.h"
#include "items/folder_track.h"
#include "items/product_folder_aside.h"
#include "items/rollback_journal.h"
#include "items/tracked_paths.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"
#include "setup/ui_hosts.h"
#include "setup/final_cleanup.h"
#include "setup/log_final_name.h"
#include "setup/reboot_decision.h"
#include "setup/restart_manager.h"
#include "setup/run_driver.h"
#include "setup/run_state.h"
#include "setup/setup_database_file.h"
#include "setup/setup_state.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolProductFolder = 409;  // VelProductFolder

std::wstring ProductFolder(SetupDatabase& db) { return ExpandedSymbol(db, kSymbolProductFolder); }

// The wizard's windows, fonts and brushes and the extension library go before
// the database is saved or the paths are finished (the library's file is one
// of them).
void CloseRunInterface() {
  CloseUserInterface();
  UnloadExtension();
}

// Commits the journal first, then leaves either a saved database or, after a removal, only what
// the cleanup helper still has to delete.
void FinishCompleted(SetupState& state, SetupDatabase& db, uint32_t mode) {
  TraceArgs(kTraceCommitting);
  SetRunPhase(kPhaseFinalizing);
  CommitAll(state.Journal);
  // Runs before the tracked paths are finished and the database is saved, because it adds tracked
  // paths and rewrites ExtractedPath in the records.
  if (state.FreshPackage) MoveStoredFilesToCache(db);
  DiscardProductFolderAside(db);
  CloseRunInterface();

  std::wstring cachedDatabase = CachedDatabasePath(db);
  if (mode == kModeRemove) {
    DeleteMatchingFiles(db, cachedDatabase, 0, nullptr, 0);
    std::wstring uninstallData = cachedDatabase;
    // Cuts "Setup.dat" off, so that Uninstall.dat is looked for in the same folder.
    CutToParent(uninstallData);
    DeleteMatchingFiles(db, JoinPath(uninstallData, L"Uninstall.dat"), 0, nullptr, 0);
    DiscardTrackedPaths(db, true);
  }
  FinishTrackedPaths(db, CurrentKeepMarkedItems() ? unsigned{kFinishNoRestartHandover} : 0u);
  PurgeTrackedPaths(db);
  // LaunchFinalCleanup reads the tracked list, so it has to follow the calls that finish and purge
  // it.
  if (mode == kModeRemove) {
    LaunchFinalCleanup(db);  // a helper that cannot start leaves the remains in place
  } else {
    SaveSetupDatabase(cachedDatabase.c_str(), db);  // a failure sets exit code 4 itself
  }
  TraceArgs(kTraceCompleted);
}

// Undoes the journal, then discards the tracked paths, and puts the product folder back only after
// both, so that neither step runs over the restored folder.
void RollBack(SetupState& state, SetupDatabase& db) {
  TraceArgs(kTraceRollingBack);
  SetInstallStatus(kStatusFailed);  // a cancelled run keeps its status
  SetRunPhase(kPhaseRollingBack);
  RollbackAll(state.Journal);
  CloseRunInterface();
  DiscardTrackedPaths(db, false);
  PurgeTrackedPaths(db);
  RestoreProductFolder(db);
  // Has to be set before FinishRun reaches ApplyRebootDecision, which reloads the option.
  SetRebootOption(0);
  TraceArgs(kTraceRolledBack);
}

}  // namespace

std::wstring CachedDatabasePath(SetupDatabase& db) { return JoinPath(ProductFolder(db), L"Setup.dat"); }

void MoveStoredFilesToCache(SetupDatabase& db) {
  // Collected first, so that no path is tracked while the walk over the records is under way.
  std::vector<Record*> stored;
  ForEachRecord(db, rec::stof::kTag, [&stored](Record& record) {
    stored.push_back(&record);
    return true;
  });
  // Without stored files no "Cache" folder is created.
  if (stored.empty()) return;

  std::wstring productFolder = ProductFolder(db);
  std::wstring cache = productFolder.empty() ? std::wstring() : JoinPath(productFolder, L"Cache");
  // One folder error counts for every file: each is then traced as failed and keeps its old path.
  DWORD folderError = cache.empty() ? ERROR_PATH_NOT_FOUND : TrackFolderPath(db, cache, kFolderOwned);
  for (Record* record : stored) {
    const std::wstring& oldPath = Get(*record, rec::stof::ExtractedPath);
    if (oldPath.empty()) continue;
    std::wstring name;
    std::wstring parent = oldPath;
    // Splits the path: "C:\Work\a.cab" leaves "C:\Work" in parent and "a.cab" in name.
    CutToParent(parent, &name);
    std::wstring newPath = JoinPath(cache, name);
    DWORD error = folderError;
    // The working folder may be on another volume than the cache, where a move works only as copy
    // and delete. A file of the same name in the cache is replaced.
    if (!error && !MoveFileExW(oldPath.c_str(), newPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
      error = GetLastError();
    if (error) {
      TraceFormat(kTraceStoredFileCacheFailed, oldPath.c_str(), newPath.c_str(), static_cast<unsigned long>(error));
      continue;
    }
    TraceArgs(kTraceStoredFileCached, oldPath.c_str(), newPath.c_str());
    // Changed only after the move succeeded, so the record keeps naming a place where the file was
    // put.
    Set(*record, rec::stof::ExtractedPath, newPath);
    if (Record* tracked = TrackPath(db, newPath, record->id)) SetTrackState(*tracked, kTrackOwned);
  }
}

bool FinishRun() {
  SetupState* state = CurrentSetup();
  if (!state || !state->Database) return false;
  SetupDatabase& db = *state->Database;

  uint32_t mode = CurrentSetupMode();
  CurrentQuietLevel();
  TraceFormat(kTraceFinishRun, static_cast<int>(mode), state->InstallStatus);
  // Done before either branch, so that the lines of the commit or rollback are already written
  // under the final name.
  MoveLogToFinalName(db);  // a failure is reported by the log itself

  if (state->InstallStatus >= kStatusCompleted) {
    FinishCompleted(*state, db, mode);
  } else {
    RollBack(*state, db);
  }

  // Posted, not sent, so that a window that does not respond cannot hold up the end of the run.
  if (state->FontsChanged) PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
  // The restart needs the Restart Manager session, so it comes before the session is ended.
  RmRestartApps();
  RmEnd();
  if (TerminalServerInAppMode()) TraceServiceLeftOut(L"change user /execute");

  SetRunPhase(kPhaseDone);
  CurrentExitCode();
  ApplyRebootDecision();  // reloads the reboot option and state itself
  return true;
}

}  // namespace vel
