#include "setup/prepare_setup.h"

#include "items/assembly_cache.h"

#include <windows.h>

#include "containers/builtin_strings.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/language_select.h"
#include "engine/product_records.h"
#include "items/assembly_cache.h"
#include "items/folder_track.h"
#include "items/tracked_paths.h"
#include "runtime/path_parts.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "setup/cached_setup.h"
#include "setup/exit_codes.h"
#include "setup/extension_support.h"
#include "setup/failure.h"
#include "setup/instance_mutex.h"
#include "setup/prepare_setup_hosts.h"
#include "setup/prepare_setup_identity.h"
#include "setup/product_state.h"
#include "setup/run_state.h"
#include "setup/setup_data.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"
#include "setup/stored_files_extract.h"
#include "setup/support_files.h"
#include "variables/predefined_startup.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolProductCode = 403;
constexpr uint32_t kSymbolProductName = 404;

// Ends the preparation: the paths tracked so far are discarded.
bool Fail(SetupDatabase& db, bool showMessage, uint32_t exitCode = kExitStartupFailed) {
  if (showMessage) ShowSetupMessage(kStringInitializationError, MB_OK | MB_ICONERROR, IDOK);
  DiscardTrackedPaths(db, false);
  SetExitCode(exitCode);
  return false;
}

bool IsOption(std::wstring_view argument) {
  return !argument.empty() && (argument.front() == L'/' || argument.front() == L'-');
}

// The arguments that neither the options, the assignments nor the component
// selections ($NAME=STATE) take.
std::vector<std::wstring> UnconsumedArguments(const SetupState& state) {
  std::vector<std::wstring> out;
  const std::vector<std::wstring>& items = state.ArgVector.items();
  for (size_t i = 1; i < items.size(); ++i) {
    std::wstring_view argument = items[i];
    if (IsOption(argument)) continue;
    size_t equals = argument.find(L'=');
    if (equals != std::wstring_view::npos && equals > 0) continue;
    out.emplace_back(argument);
  }
  return out;
}

// Step 2: the mode, quiet level, show command and reboot option defaults.
void ApplyModeDefaults(SetupState& state, SetupDatabase& db) {
  state.FreshPackage = IsFreshPackage(db) ? 1 : 0;
  if (state.FreshPackage && state.SetupMode == kModeUnknown) state.SetupMode = kModeInstall;
  if (state.SetupMode == kModeRegister && state.QuietLevel == 0) state.QuietLevel = 1;
  if (state.QuietLevel >= 2) state.ShowCommand = SW_HIDE;
  if (state.RebootOption == -1 && db.product) SetRebootOption(Get(*db.product, rec::inst::DefaultRebootOption));
}

// Step 4: the predefined symbols from the running system and the setup state.
void InitStartupSymbols(SetupState& state, SetupDatabase& db) {
  StartupSymbolFacts facts;
  facts.freshPackage = state.FreshPackage != 0;
  facts.unconsumedArguments = UnconsumedArguments(state);
  if (const RuntimeContext* context = Runtime()) {
    facts.startFolder = context->executablePath;
    CutToParent(facts.startFolder);
  }
  facts.exitCode = state.ExitCode;
  facts.deferredReplace = state.DeferredReplace;
  facts.quietLevel = state.QuietLevel;
  facts.rebootOption = state.RebootOption;
  facts.rebootNeeded = state.RebootNeeded;
  facts.setupMode = state.SetupMode;
  facts.installStatus = state.InstallStatus;
  facts.keepMarkedItems = state.KeepMarkedItems;
  facts.installScope = state.ScopeOption;
  facts.cancelAllowed = IsFailureFatal(kFailureMayCancel);
  facts.sourceFolder = state.SourceFolder;
  facts.archivePath = state.ArchivePath;
  // An installed product's archive path, when the command line named none.
  facts.loadArchivePath = LoadArchivePath;
  facts.dotNet = AssemblyDotNetFacts();
  InitSymbols(db, facts);
  AssemblyDotNetFacts() = facts.dotNet;
  state.SourceFolder = facts.sourceFolder;
  state.ArchivePath = facts.archivePath;
}

// Step 5: NAME=VALUE arguments set variables.
void ApplyAssignments(const SetupState& state, SetupDatabase& db) {
  const std::vector<std::wstring>& items = state.ArgVector.items();
  for (size_t i = 1; i < items.size(); ++i) {
    std::wstring_view name, value;
    if (SplitAssignment(items[i], name, value)) SetSymbolValue(db, TextView(name), TextView(value));
  }
}

// Step 6: the working folder and its missing parents, each folder created
// tracked as temporary so that the end of the run removes it with its
// contents. A file in the way (80) is traced and the start-up goes on.
bool CreateWorkingFolder(SetupDatabase& db) {
  DWORD error = TrackFolderPath(db, WorkingFolder(db), kFolderTemporary);
  return error == 0 || error == ERROR_FILE_EXISTS;
}

// Step 11: the install argument names the installation folder's variable.
void ApplyInstallArgument(const SetupState& state, SetupDatabase& db) {
  if (state.InstallArgument.empty()) return;
  std::wstring variable = ExpandedSymbol(db, kSymbolPrimaryFolder);
  if (variable.empty()) return;
  SetSymbolValue(db, TextView(variable), TextView(state.InstallArgument));
}

}  // namespace

bool SplitAssignment(std::wstring_view argument, std::wstring_view& name, std::wstring_view& value) {
  if (argument.empty() || IsOption(argument) || argument.front() == L'$') return false;
  size_t equals = argument.find(L'=');
  if (equals == std::wstring_view::npos || equals == 0) return false;
  name = argument.substr(0, equals);
  value = argument.substr(equals + 1);
  return true;
}

bool PrepareSetup() {
  SetupState* state = CurrentSetup();
  if (!state || !state->Database) {
    ShowSetupMessage(kStringInitializationError, MB_OK | MB_ICONERROR, IDOK);
    SetExitCode(kExitStartupFailed);
    return false;
  }
  SetupDatabase& db = *state->Database;
  BindSetupHosts();

  // 1. The product's instance mutex (when the package code named none).
  DWORD mutexError = AcquireInstanceMutex(ExpandedSymbol(db, kSymbolProductCode).c_str());
  if (mutexError) return Fail(db, false, mutexError == ERROR_ALREADY_EXISTS ? kExitAlreadyRunning : kExitStartupFailed);
  // 2.-5.
  ApplyModeDefaults(*state, db);
  ReadUserIdentity(*state);
  PublishSystemFacts(*state);
  InitStartupSymbols(*state, db);
  ApplyAssignments(*state, db);
  // 6.-8.
  if (!CreateWorkingFolder(db)) return Fail(db, true);
  ExtractSupportFiles(db);
  LoadPackageExtension(db);
  // 9.-10.
  SelectUiLanguage(db);
  std::wstring productName = ExpandedSymbol(db, kSymbolProductName);
  if (!productName.empty()) state->ProductName = productName;
  // 11. A fresh package: the cached setup program (which reports its own
  // failure) and the stored files.
  if (state->FreshPackage) {
    ApplyInstallArgument(*state, db);
    if (PrepareCachedSetup(db) != 0) return Fail(db, false);
    if (ExtractStoredFiles(db) != 0) return Fail(db, true);
  }
  // 12.
  TraceFormat(kTraceSetupPrepared, state->ProductName.c_str(), static_cast<int>(state->SetupMode),
              static_cast<int>(state->QuietLevel), static_cast<int>(state->ShowCommand));
  return true;
}

}  // namespace vel
