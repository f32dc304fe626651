/*
 * Copies the file about to be replaced into the product folder, so that a later removal can
 * restore it. Each file is tried once: the attempted flag is set after a success, a failure and a
 * missing target alike. A successful copy is tracked as owned and remembered in BackupPath.
 */
#include "items/file_backup.h"

#include <string>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "items/file_paths.h"
#include "items/tracked_paths.h"
#include "runtime/file_ops.h"
#include "runtime/format.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr int32_t kRemoveRestoreBackup = -4;

}  // namespace

void BackupBeforeReplace(SetupDatabase& db, Record& file) {
  const uint32_t flags = Get(file, rec::file::FileFlags);
  if (Get(file, rec::insi::RemoveAction) != kRemoveRestoreBackup) return;
  if (flags & (kFileBackupAttempted | kFileTemporary)) return;
  const std::wstring& target = Get(file, rec::file::TargetPath);
  if (!FileExists(target)) {
    TraceArgs(kTraceNoBackupTarget, target.c_str());
  } else {
    const std::wstring folder = ExpandedSymbol(db, kSymbolProductFolder);
    // The id is padded to sixteen hex digits, so record 26 gives "\000000000000001A._bu" and two
    // ids cannot share a name.
    std::wstring backup = folder + FormatText(L"\\%016I64X._bu", static_cast<unsigned long long>(file.id));
    SanitizePath(backup, kSanitizeReplace);
    // Without a product cache folder the name would land in the drive's root.
    if (!folder.empty() && CopyFileW(target.c_str(), backup.c_str(), TRUE)) {
      TraceArgs(kTraceBackupMade, target.c_str(), backup.c_str());
      if (Record* tracked = TrackPath(db, backup, 0)) SetTrackState(*tracked, kTrackOwned);
      Set(file, rec::file::BackupPath, std::move(backup));
    } else {
      // An empty folder ends the condition above before CopyFileW runs, and GetLastError would
      // then hold an unrelated code.
      const DWORD error = folder.empty() ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : GetLastError();
      TraceFormat(kTraceBackupFailed, target.c_str(), backup.c_str(), static_cast<unsigned long>(error));
    }
  }
  Set(file, rec::file::FileFlags, flags | kFileBackupAttempted);
}

}  // namespace vel
