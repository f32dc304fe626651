/*
 * Decides what happens to one file and brings its record into the matching state before any new
 * content is written. A kept file is finished here, while a replaced or new one is only prepared:
 * InstallFromTemp later appends it to changed, clears its pending deletions and raises its shared
 * count.
 */
#include "items/file_install_step.h"

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "items/file_backup.h"
#include "items/file_decide.h"
#include "items/file_paths.h"
#include "items/file_place.h"
#include "items/folder_create.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/shared_dlls.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// What installing the file does, as its rollback will undo it: over what an
// earlier run left (installed, kept or failed) nothing is undone.
void NoteInstalled(Record& file, ItemEffect effect, int32_t state) {
  // The old state is tested before the new one is handed over: a file left at
  // kItemInstalledReplaced by an earlier run is noted as kReinstalled, even when the decision is
  // now to keep it.
  NoteItemEffect(file, InstallStateOf(file) == kItemNotInstalled ? effect : ItemEffect::kReinstalled, state);
}

// The result points into path's own buffer, so path must outlive it. A path without a separator is
// returned whole.
const wchar_t* FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
}

}  // namespace

std::wstring TemporaryPathOf(const Record& file) { return Get(file, rec::file::TargetPath) + kFileTemporarySuffix; }

int PrepareFileInstall(SetupDatabase& db, Record& file, PtrList<Record>& changed, bool placedAhead) {
  const std::wstring& target = Get(file, rec::file::TargetPath);
  const int decision = DecideFileInstall(db, file, placedAhead);
  switch (decision) {
    case kFileDecisionKeep:
      TraceArgs(kTraceDecisionKeep, target.c_str());
      NoteInstalled(file, ItemEffect::kKept, kItemKeptExisting);
      changed.Append(&file);
      ClearFilePendingDeletes(db, file);
      SharedDllIncrement(file);
      BackupBeforeReplace(db, file);
      return decision;
    case kFileDecisionReplace:
      TraceArgs(kTraceDecisionReplace, target.c_str());
      NoteInstalled(file, ItemEffect::kReplaced, kItemInstalledReplaced);
      BackupBeforeReplace(db, file);
      break;
    case kFileDecisionInstallNew:
      TraceArgs(kTraceDecisionInstallNew, target.c_str());
      // InstallFromTemp reads this state as proof that the target was absent and then skips the
      // set-aside.
      NoteInstalled(file, ItemEffect::kCreated, kItemInstalledNew);
      if (Record* folder = FolderOfFile(db, file)) {
        // A folder found present is what its creation makes of it.
        if (placedAhead) {
          SetInstallState(*folder, kItemInstalledNew);
        } else {
          CreateFolderItem(db, *folder);
        }
      } else {
        // A missing folder record is only traced; the decision to install stands.
        TraceFormat(kTraceFolderRecordMissing, static_cast<unsigned long long>(Get(file, rec::file::FolderRef)));
      }
      break;
    // Returns before the progress item is shown, with no state noted and nothing appended to
    // changed.
    default: TraceArgs(kTraceDecisionSkip, target.c_str()); return kFileDecisionSkip;
  }
  HostSetStatusItem(FileNameOf(target));
  return decision;
}

}  // namespace vel
