#include "items/file_place.h"

#include "containers/archive_entry.h"
#include "containers/archive_layout.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/action_host.h"
#include "engine/product_records.h"
#include "items/file_info.h"
#include "items/file_paths.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/pending_deletes.h"
#include "items/shared_dlls.h"
#include "items/tracked_paths.h"
#include "runtime/file_ops.h"
#include "runtime/handles.h"
#include "runtime/system_error_text.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

bool IsInUseError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ALREADY_EXISTS;
}

void CreateLocalFile(Record& file, const std::wstring& target) {
  const std::wstring local = target + kLocalFileSuffix;
  UniqueHandle handle(
      CreateFileW(local.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle) {
    Set(file, rec::file::FileFlags, Get(file, rec::file::FileFlags) | kFileLocalMade);
    TraceArgs(kTraceLocalCreated, local.c_str());
  } else {
    TraceFormat(kTraceLocalFailed, local.c_str(), static_cast<unsigned long>(GetLastError()));
  }
}

// "None recorded" gives a plain file, never every attribute bit at once.
DWORD InstalledAttributes(DWORD wanted) {
  const DWORD attributes = wanted == kNoAttributes ? 0 : wanted & kSettableAttributes;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An existing file, not a folder, in one query: each is a full path lookup under Wine.
bool IsPlainFile(const std::wstring& path) {
  const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

DWORD FailPlacement(Record& file, const std::wstring& temporary, DWORD error) {
  SetInstallState(file, kItemFailed);
  DeleteFileChecked(temporary);
  return error;
}

}  // namespace

uint32_t FileFailureClass(DWORD error) {
  return error == ERROR_DIRECTORY ? kFailureClassFiles | kFailureClassAlwaysFatal : kFailureClassFiles;
}

bool SetAsideFile(Record& file) {
  if (Get(file, rec::file::FileFlags) & (kFileNoSetAside | kFileTemporary)) return false;
  const std::wstring& target = Get(file, rec::file::TargetPath);
  // A folder is never a file's old content: it is not moved, whatever it holds.
  if (!IsPlainFile(target)) return false;
  const std::wstring aside = target + kFileSetAsideSuffix;
  // The move is tried first and an older copy deleted only when it is in the
  // way: under Wine every lookup of a missing name reads the whole folder.
  BOOL moved = MoveFileW(target.c_str(), aside.c_str());
  DWORD error = moved ? 0 : GetLastError();
  if (!moved && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
    DeleteFileChecked(aside);
    moved = MoveFileW(target.c_str(), aside.c_str());
    error = moved ? 0 : GetLastError();
  }
  if (!moved) {
    TraceFormat(kTraceFileSetAsideFailed, target.c_str(), aside.c_str(), static_cast<unsigned long>(error));
    return false;
  }
  TraceArgs(kTraceFileSetAside, target.c_str(), aside.c_str());
  ItemFields(file).SetAsidePath = aside;
  return true;
}

namespace {

// Where the temporary copy was moved into place: the attributes the file
// is installed with.
void SetInstalledAttributes(const std::wstring& target, uint32_t wanted) {
  const DWORD attributes = InstalledAttributes(wanted);
  // The temporary copy usually has them already; setting costs a round trip under Wine.
  if (GetFileAttributesW(target.c_str()) != attributes) SetFileAttributesW(target.c_str(), attributes);
}

// What follows a file's move into place, its attributes set.
void NoteMovedIntoPlace(SetupDatabase& db, Record& file, const std::wstring& target) {
  TraceArgs(kTraceMovedIntoPlace, target.c_str());
  const uint32_t flags = Get(file, rec::file::FileFlags);
  if (flags & kFileTemporary) {
    if (Record* tracked = TrackPath(db, target, file.id)) {
      SetTrackState(*tracked, kTrackTemporary);
      Set(file, rec::file::TrackedRef, tracked->id);
    }
    TraceArgs(kTraceTemporaryTracked, target.c_str());
  } else if (flags & kFileMakeLocal) {
    CreateLocalFile(file, target);
  }
}

// knownAbsent: the file's decision found no target a moment ago, so the
// existence probes are left out until a failed move says otherwise.
// movedAhead: a placement worker moved it already (PlaceNewFileAhead).
DWORD MoveIntoPlaceFrom(SetupDatabase& db, Record& file, const std::wstring& temporary, bool knownAbsent,
                        bool movedAhead) {
  const std::wstring target = Get(file, rec::file::TargetPath);
  const uint32_t flags = Get(file, rec::file::FileFlags);
  if (movedAhead) {
    NoteMovedIntoPlace(db, file, target);
    return 0;
  }
  DWORD error = 0;
  for (;;) {
    if (!knownAbsent && IsPlainFile(target)) MakeWritable(target);
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      SetInstalledAttributes(target, Get(file, rec::file::FileAttributes));
      NoteMovedIntoPlace(db, file, target);
      return 0;
    }
    error = GetLastError();
    // A folder in the file's place holds someone's files: this file fails
    // and the folder stays as it is (never set aside, never replaced later).
    if (IsFolder(target)) {
      TraceFormat(kTraceTargetIsFolder, target.c_str(), static_cast<unsigned long>(error));
      return FailPlacement(file, temporary, ERROR_DIRECTORY);
    }
    if (knownAbsent && FileExists(target)) {
      // It appeared after all: treated as any existing target.
      knownAbsent = false;
      SetAsideFile(file);
      continue;
    }
    TraceFormat(kTraceMoveFailed, temporary.c_str(), target.c_str(), static_cast<unsigned long>(error));
    if (!IsInUseError(error)) return FailPlacement(file, temporary, error);
    if (ProductFlags(db) & kProductDeferLockedFiles) break;
    const int answer = ShowHostMessageBox(nullptr, kFileInUseStyle, IDCANCEL, kStringFileInUse, target.c_str(),
                                          static_cast<unsigned long>(error), SystemErrorText(error));
    if (answer != IDRETRY) break;
  }

  // The file is in use: the temporary copy replaces it at the next restart.
  if (flags & kFileTemporary) return FailPlacement(file, temporary, error);
  Record* tracked = TrackPath(db, temporary, file.id);
  if (!tracked) return FailPlacement(file, temporary, ERROR_NOT_ENOUGH_MEMORY);
  SetTrackState(*tracked, kTrackRenameAtRestart);
  Set(*tracked, rec::fsta::TargetPath, target);
  Set(file, rec::file::TrackedRef, tracked->id);
  TraceArgs(kTraceRenameAtRestart, temporary.c_str(), target.c_str());
  HostSetDeferredReplace(1);
  return 0;
}

}  // namespace

DWORD MoveIntoPlace(SetupDatabase& db, Record& file, const std::wstring& temporary) {
  return MoveIntoPlaceFrom(db, file, temporary, false, false);
}

void PlaceNewFileAhead(const NewFileAhead& file, const EntryHeader& header, const std::vector<uint8_t>& data,
                       DWORD readError, AheadPlacement& placed) {
  placed = AheadPlacement{};
  const std::wstring temporary = file.target + kFileTemporarySuffix;
  // Each probe of a missing name reads the whole folder under Wine: the
  // creation of the temporary copy and the move stand for the probes of the
  // folder and of the target. An older temporary copy, or no folder, is left
  // to the ordered steps, as is a file standing at the target.
  const DWORD error = ExtractEntryFromMemory(header, data, readError, temporary.c_str(), true, placed.progressed);
  if (error == ERROR_FILE_EXISTS || error == ERROR_PATH_NOT_FOUND) return;
  if (error) {
    // Nothing is left of the copy; an existing target would have made the
    // decision one that writes none.
    FileInfo existing{};
    if (FileInfoFromDisk(file.target, existing) == 0) return;
    placed.probed = true;
    placed.extractError = error;
    return;
  }
  if (!MoveFileExW(temporary.c_str(), file.target.c_str(), 0)) {
    DeleteFileChecked(temporary);
    return;
  }
  placed.probed = true;
  placed.moved = true;
  SetInstalledAttributes(file.target, file.attributes);
}

void UndoPlacedAhead(const NewFileAhead& file, const AheadPlacement& placed) {
  if (placed.moved) DeleteFileChecked(file.target);
}

void ClearFilePendingDeletes(SetupDatabase& db, const Record& file) {
  const std::wstring& target = Get(file, rec::file::TargetPath);
  if (DWORD error = ClearPendingDeletes(db, target)) {
    TraceFormat(kTracePendingNotCleared, target.c_str(), static_cast<unsigned long>(error));
  }
}

DWORD InstallFromTemp(SetupDatabase& db, Record& file, const std::wstring& temporary, PtrList<Record>& changed,
                      bool movedAhead) {
  const bool knownAbsent = InstallStateOf(file) == kItemInstalledNew;
  if (!knownAbsent) SetAsideFile(file);
  if (DWORD error = MoveIntoPlaceFrom(db, file, temporary, knownAbsent, knownAbsent && movedAhead)) {
    // The file is not in the changed items, so neither commit nor rollback
    // would see its set-aside copy: the existing file goes back at once.
    std::wstring& aside = ItemFields(file).SetAsidePath;
    const std::wstring& target = Get(file, rec::file::TargetPath);
    if (!aside.empty() && !FileExists(target) && MoveFileW(aside.c_str(), target.c_str())) {
      TraceArgs(kTraceSetAsideRestored, target.c_str(), aside.c_str());
      aside.clear();
    }
    return error;
  }
  if (Get(file, rec::file::FileFlags) & kFileNeedsRestart) HostSetRebootNeeded(1);
  changed.Append(&file);
  ClearFilePendingDeletes(db, file);
  SharedDllIncrement(file);
  return 0;
}

}  // namespace vel
