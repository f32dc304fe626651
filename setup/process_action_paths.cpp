// a142: every folder, file and registry key gets its final path from the
// variables as the wizard left them; then the applications that hold files
// about to be replaced are shut down through the Restart Manager.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/product_records.h"
#include "items/file_decide.h"
#include "items/file_paths.h"
#include "items/folder_records.h"
#include "items/registry_items.h"
#include "runtime/trace_log.h"
#include "setup/failure.h"
#include "setup/process_actions.h"
#include "setup/restart_manager.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

// Engine failures are always fatal; the action's own result says how the
// sequence ends.
int32_t EngineFailure(int32_t result) {
  ReportInstallFailure(kFailureAlwaysFatal, true);
  return result;
}

void ShutDownApplications(SetupDatabase& db) {
  TraceArgs(kTraceRmRegistering);
  std::vector<std::wstring> files = FilesToReplace(db);
  RmRegisterFiles(files);
  DWORD reasons = 0;
  RmAffected(reasons);
  RmShutdownApps();
  if (reasons != 0) SetRebootNeeded(1);
  TraceArgs(kTraceRmShutdownDone);
}

}  // namespace

std::vector<std::wstring> FilesToReplace(SetupDatabase& db) {
  std::vector<std::wstring> files;
  for (Record* file : db.files)
    if (DecideFileInstall(db, *file) == kFileDecisionReplace) files.push_back(Get(*file, rec::file::TargetPath));
  return files;
}

int32_t ExecuteResolvePaths(Record&, SetupDatabase& db, const EventBlock*) {
  SetupState* state = CurrentSetup();
  if (!state) return kActionError;
  TraceArgs(kTraceResolvingFolders);
  if (!ResolveFolderPaths(db)) return EngineFailure(kActionCancelled);
  for (Record* file : db.files)
    if (!ResolveFilePath(db, *file)) return EngineFailure(kActionFault);
  if (ResolveKeyPaths(db) != 0) return EngineFailure(kActionFault);

  TraceArgs(kTraceResolvingKeys);
  if ((ProductFlags(db) & kProductRestartManager) && state->RmState > kRmNotLoaded) ShutDownApplications(db);
  return kActionDone;
}

}  // namespace vel
