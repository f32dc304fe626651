// Deleting tracked paths now or at the next restart.
#include "items/tracked_paths.h"

#include "items/pending_deletes.h"
#include "runtime/file_ops.h"
#include "runtime/folder_ops.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

bool IsAbsence(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A program the run started may have ended a moment ago while its console
// host still holds its copy of the output file in the run's temporary
// folder: a folder removed with its contents is tried again for a while.
constexpr int kSharedFolderTries = 20;
constexpr DWORD kSharedFolderPauseMs = 100;

DWORD RemoveOneFolder(const std::wstring& path, bool withContents) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return GetLastError();
  DWORD error = RemoveFolder(path, withContents ? kRemoveFolderFiles | kRemoveFolderSubfolders : 0);
  for (int tries = 1; withContents && error == ERROR_SHARING_VIOLATION && tries < kSharedFolderTries; ++tries) {
    Sleep(kSharedFolderPauseMs);
    error = RemoveFolder(path, kRemoveFolderFiles | kRemoveFolderSubfolders);
  }
  return error;
}

void TraceDeletion(const std::wstring& path, DWORD error) {
  if (error == 0) {
    TraceArgs(kTracePathRemoved, path.c_str());
  } else if (IsAbsence(error)) {
    TraceFormat(kTraceAlreadyAbsent, path.c_str(), static_cast<unsigned long>(error));
  } else {
    TraceFormat(kTraceDeleteFailed, path.c_str(), static_cast<unsigned long>(error));
  }
}

// Tracks a path that could not be deleted (or is only to be recorded), so
// that it is deleted at the next restart.
void RecordFailedDelete(SetupDatabase& db, const std::wstring& path, uint64_t itemId, uint64_t* recordId) {
  if (Record* tracked = TrackPath(db, path, itemId)) {
    SetTrackState(*tracked, kTrackDeleteFailed);
    if (recordId) *recordId = tracked->id;
  }
}

// Traces the deletion of one match; returns the error that stays (none for
// a path that is gone, whether deleted now or absent already).
DWORD TraceDeleteResult(SetupDatabase& db, const std::wstring& path, uint64_t itemId, uint64_t* recordId,
                        DWORD error) {
  if (error == 0 || IsAbsence(error)) {
    TraceArgs(kTracePathRemoved, path.c_str());
    return 0;
  }
  TraceFormat(kTraceDeleteFailed, path.c_str(), static_cast<unsigned long>(error));
  RecordFailedDelete(db, path, itemId, recordId);
  return error;
}

}  // namespace

// The raw error, so that an absent path can be told from a deleted one.
// Deleted first and made writable only when refused: every attribute query
// is a full path lookup under Wine, and most files are not read-only.
DWORD DeleteOneFile(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return 0;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED || !MakeWritable(path)) return error;
  return DeleteFileW(path.c_str()) ? 0 : GetLastError();
}

DWORD DeleteTracked(Record& tracked) {
  const std::wstring path = Get(tracked, rec::fsta::Path);
  if (path.empty()) return 0;
  DWORD error = Get(tracked, rec::fsta::ItemRef) == kTrackedFolder
                    ? RemoveOneFolder(path, TrackStateOf(tracked) == kTrackTemporary)
                    : DeleteOneFile(path);
  TraceDeletion(path, error);
  if (error == 0 || IsAbsence(error)) {
    SetTrackState(tracked, kTrackDone);
    return 0;
  }
  SetTrackState(tracked, kTrackDeleteFailed);
  return error;
}

int ScheduleAtReboot(SetupDatabase& db, Record& tracked) {
  const std::wstring path = Get(tracked, rec::fsta::Path);
  if (path.empty()) return 0;
  std::wstring& target = Mutable(tracked, rec::fsta::TargetPath);
  ExpandInPlace(db, target);
  SanitizePath(target, kSanitizeReplace);
  switch (TrackStateOf(tracked)) {
    case kTrackDeleteFailed:
      TraceArgs(kTraceRestartHandover, path.c_str(), L"");
      ForgetPendingDeletes();
      if (!MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return 0;
      MakeWritable(path);
      SetTrackState(tracked, kTrackDone);
      return 1;
    case kTrackRenameAtRestart: {
      if (target.empty()) return 0;
      TraceArgs(kTraceRestartHandover, path.c_str(), target.c_str());
      // The target exists (it was in use): without REPLACE_EXISTING the
      // system would refuse the rename at the restart.
      if (!MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        return 0;
      }
      MakeWritable(path);
      MakeWritable(target);
      SetTrackState(tracked, kTrackOwned);
      Set(tracked, rec::fsta::Path, std::move(target));
      Mutable(tracked, rec::fsta::TargetPath).clear();
      return 1;
    }
    default:
      return 0;
  }
}

DWORD DeleteMatchingFiles(SetupDatabase& db, const std::wstring& pattern, uint64_t itemId, uint64_t* recordId,
                          unsigned flags) {
  if (recordId) *recordId = 0;
  DWORD lastError = 0;
  auto deleteMatch = [&](const std::wstring& path) {
    if (flags & kMatchRecordOnly) {
      RecordFailedDelete(db, path, itemId, recordId);
      return;
    }
    DWORD error = itemId == kTrackedFolder ? RemoveFolder(path, kRemoveFolderFiles | kRemoveFolderSubfolders)
                                           : DeleteOneFile(path);
    if (DWORD failed = TraceDeleteResult(db, path, itemId, recordId, error)) lastError = failed;
  };

  // A plain path matches itself, without a search of its folder (a round
  // trip per file under Wine). A file is deleted at once; only when that
  // fails do its attributes tell an absent path from a refused deletion.
  if (pattern.find_first_of(L"*?") == std::wstring::npos) {
    if (!(flags & kMatchRecordOnly) && itemId != kTrackedFolder && DeleteOneFile(pattern) == 0) {
      TraceArgs(kTracePathRemoved, pattern.c_str());
      return 0;
    }
    if (GetFileAttributesW(pattern.c_str()) == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      TraceFormat(kTraceNoMatch, pattern.c_str(), static_cast<unsigned long>(error));
      return error;
    }
    deleteMatch(pattern);
    return lastError;
  }

  WIN32_FIND_DATAW data;
  UniqueFindHandle find(FindFirstFileW(pattern.c_str(), &data));
  if (!find) {
    DWORD error = GetLastError();
    TraceFormat(kTraceNoMatch, pattern.c_str(), static_cast<unsigned long>(error));
    return error;
  }
  std::wstring folder = pattern;
  CutToParent(folder);  // the folder of the pattern; empty without one
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    deleteMatch(JoinPath(folder, name));
  } while (FindNextFileW(find.get(), &data));
  return lastError;
}

}  // namespace vel

