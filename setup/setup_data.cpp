/*
 * Finds, loads and later frees the setup database of the run. InitSetupDataServices registers the
 * record types and creates the archive reader; LoadSetupData picks a path, classifies the file by
 * its content and loads it either directly or out of an archive. On success the database is handed
 * to SetupState, which holds it as a raw pointer until ReleaseSetupData deletes it. On failure the
 * error is traced, shown and turned into an exit code.
 */
#include "setup/setup_data.h"

#include "containers/archive_layout.h"
#include "containers/archive_locate.h"
#include "containers/archive_reader.h"
#include "containers/builtin_strings.h"
#include "containers/database_stream.h"
#include "containers/record_types.h"
#include "runtime/file_mapping.h"
#include "runtime/path_parts.h"
#include "runtime/runtime_context.h"
#include "runtime/system_error_text.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/item_kinds.h"
#include "setup/prepare_setup_hosts.h"
#include "setup/run_state.h"
#include "setup/setup_data_archive.h"
#include "setup/setup_database_file.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"
#include "variables/system_folders.h"

namespace vel {
namespace {

uint32_t ExitCodeForLoadError(DWORD error) {
  switch (error) {
    case ERROR_CANCELLED: return kExitCancelled;
    case ERROR_DECRYPTION_FAILED:
    case ERROR_FILE_ENCRYPTED: return kExitArchiveNotDeciphered;
    default: return kExitSetupDataNotLoaded;
  }
}

// A path already in the state wins. Otherwise the running program is used if it is or carries an
// archive, and failing that Setup.dat in the same folder, whose existence is not checked here.
std::wstring CandidatePath(const SetupState& state) {
  if (!state.SetupDataPath.empty()) return state.SetupDataPath;
  const RuntimeContext* context = Runtime();
  std::wstring executable = context ? context->executablePath : std::wstring();
  SetupFileKind kind = SetupFileKind::None;
  if (ClassifySetupFile(executable.c_str(), kind) == 0 &&
      (kind == SetupFileKind::ArchiveFile || kind == SetupFileKind::Executable))
    return executable;
  std::wstring folder = executable;
  CutToParent(folder);
  return JoinPath(folder, L"Setup.dat");
}

DWORD LoadCandidate(const std::wstring& path, DatabasePtr& db) {
  SetupFileKind kind = SetupFileKind::None;
  if (DWORD error = ClassifySetupFile(path.c_str(), kind)) return error;
  switch (kind) {
    case SetupFileKind::Database: return LoadDatabaseFile(path.c_str(), db);
    case SetupFileKind::ArchiveFile:
    case SetupFileKind::Executable: return LoadDatabaseFromArchive(path.c_str(), db);
    default: return ERROR_BAD_FORMAT;
  }
}

}  // namespace

DWORD ClassifySetupFile(const wchar_t* path, SetupFileKind& kind) {
  kind = SetupFileKind::None;
  if (!path || !*path) return ERROR_INVALID_PARAMETER;
  MappedFile file;
  if (DWORD error = MapFile(path, PAGE_READONLY, kLocateWindow, 0, file)) return error;
  ArchiveLocator locator;
  // The first match decides, and the size tests come before the reads they protect, so a file of 3
  // bytes is not read for the magic.
  if (file.size >= 4 && LoadU32(file.data) == kDatabaseMagic)
    kind = SetupFileKind::Database;
  else if (file.size >= kVolumeTagField.offset + 4u && IsArchiveTag(LoadU32(file.data + kVolumeTagField.offset)))
    kind = SetupFileKind::ArchiveFile;
  else if (AcceptLocator(file.data, file.size, locator))
    kind = SetupFileKind::Executable;
  return kind == SetupFileKind::None ? ERROR_BAD_FORMAT : 0;
}

void InitSetupDataServices() {
  RegisterTypes(RecordTypeTable());
  // A failed binding is traced but does not stop the start-up.
  if (DWORD error = BindItemKinds()) TraceFormat(kTraceServiceUnavailable, L"BindItemKinds()", error);
  SetupState* state = CurrentSetup();
  if (state && !state->Archive) state->Archive = std::make_unique<ArchiveReader>();
}

void ReleaseSetupData() {
  UnbindSetupHosts();
  FreeSystemFolders();
  SetupState* state = CurrentSetup();
  if (state) {
    DatabasePtr db(state->Database);
    // Cleared before the database is destroyed, so that code going through CurrentSetup()
    // meanwhile, such as the mirrored variables, finds no database instead of a half-freed one.
    state->Database = nullptr;
    db.reset();
    state->Archive.reset();
  }
  UnregisterTypes();
}

bool IsFreshPackage(const SetupDatabase& db) { return HeaderU64(db, kHeaderFirstInstall) == 0; }

DWORD LoadSetupData() {
  SetupState* state = CurrentSetup();
  if (!state) return ERROR_INVALID_PARAMETER;
  std::wstring path = CandidatePath(*state);
  DatabasePtr db;
  DWORD error = LoadCandidate(path, db);
  // A database without a product record counts as a failed load; RunSequences could do nothing
  // with it.
  if (!error && !db->product) error = ERROR_INVALID_DATA;
  if (!error) {
    TraceArgs(kTraceSetupDataLoaded, path.c_str());
    state->SetupDataPath = path;
    state->Database = db.release();
    return 0;
  }
  db.reset();
  TraceFormat(kTraceSetupDataLoadFailed, path.c_str(), static_cast<unsigned long>(error));
  ShowSetupMessage(kStringArchiveLoadError, MB_OK | MB_ICONERROR, IDOK, path.c_str(), static_cast<unsigned>(error),
                   SystemErrorText(error));
  // For example, ERROR_FILE_ENCRYPTED gives kExitArchiveNotDeciphered, unless an earlier non-zero
  // code is stored, which SetExitCode keeps.
  SetExitCode(ExitCodeForLoadError(error));
  return error;
}

}  // namespace vel
