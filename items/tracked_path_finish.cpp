// The end of a run for the tracked paths: deletions, the handover to the next
// restart, rollback and uninstall, and the pending copies.
#include "items/tracked_paths.h"

#include "items/folder_track.h"
#include "runtime/file_ops.h"
#include "runtime/folder_ops.h"
#include "runtime/path_parts.h"
#include "runtime/path_sanitize.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr int kFolderRetries = 5;
constexpr DWORD kFolderRetryDelayMs = 1000;

// By path ignoring case, so that a folder sorts before the paths inside it and
// a walk from the end meets the contents first.
void SortByPath(SetupDatabase& db) {
  db.trackedPaths.Sort([](const Record* a, const Record* b) {
    return CompareIgnoreCase(Get(*a, rec::fsta::Path), Get(*b, rec::fsta::Path));
  });
}

bool OfThisRun(const Record& tracked) { return Get(tracked, rec::fsta::OwnerRun) == CurrentRunId(); }

// The target's folder is tracked as owned by the installation: the product
// cache folder that receives the cached setup program then goes with the
// product on removal (the final cleanup deletes it once the setup has ended)
// and with a rolled-back first installation.
DWORD CreateFolderWithRetries(SetupDatabase& db, const std::wstring& target) {
  std::wstring folder = target;
  CutToParent(folder);
  DWORD error = TrackFolderPath(db, folder, kFolderOwned);
  for (int retry = 0; error != 0 && retry < kFolderRetries; ++retry) {
    Sleep(kFolderRetryDelayMs);
    error = TrackFolderPath(db, folder, kFolderOwned);
  }
  return error;
}

}  // namespace

uint32_t FinishTrackedPaths(SetupDatabase& db, unsigned flags) {
  SortByPath(db);
  uint32_t handedOver = 0;
  const PtrList<Record>& list = db.trackedPaths;
  for (size_t i = list.Count(); i-- > 0;) {
    Record& tracked = *list.Get(i);
    if (!OfThisRun(tracked)) continue;
    int32_t state = TrackStateOf(tracked);
    if (state == kTrackCopyPending || state == kTrackTemporary) {
      if (flags & kFinishKeepTemporary) continue;
      if (DeleteTracked(tracked) == 0) continue;
      state = TrackStateOf(tracked);  // -1: left for the restart
    }
    if (state == kTrackRenameAtRestart || state == kTrackDeleteFailed) {
      if (!(flags & kFinishNoRestartHandover)) handedOver += ScheduleAtReboot(db, tracked);
    }
  }
  return handedOver;
}

void DiscardTrackedPaths(SetupDatabase& db, bool allRuns) {
  SortByPath(db);
  const PtrList<Record>& list = db.trackedPaths;
  for (size_t i = list.Count(); i-- > 0;) {
    Record& tracked = *list.Get(i);
    if (!allRuns && !OfThisRun(tracked)) continue;
    switch (TrackStateOf(tracked)) {
      case kTrackCopyPending:
      case kTrackTemporary:
      case kTrackRenameAtRestart:
      case kTrackOwned:
      case kTrackDeleteFailed:
        DeleteTracked(tracked);
        break;
      default:
        break;
    }
  }
}

void CopyPendingTracked(SetupDatabase& db) {
  // Records made here are appended in state 4: the walk stops before them.
  const size_t count = db.trackedPaths.Count();
  for (size_t i = 0; i < count; ++i) {
    Record& tracked = *db.trackedPaths.Get(i);
    if (TrackStateOf(tracked) != kTrackCopyPending || Get(tracked, rec::fsta::TargetPath).empty()) continue;
    std::wstring& target = Mutable(tracked, rec::fsta::TargetPath);
    ExpandInPlace(db, target);
    SanitizePath(target, kSanitizeReplace);
    const std::wstring path = Get(tracked, rec::fsta::Path);
    DWORD error = CreateFolderWithRetries(db, target);
    if (error == 0) {
      MakeWritable(target);
      if (!CopyFileW(path.c_str(), target.c_str(), FALSE)) error = GetLastError();
    }
    if (error != 0) {
      TraceFormat(kTracePendingCopyFailed, path.c_str(), target.c_str(), static_cast<unsigned long>(error));
      SetTrackState(tracked, kTrackRenameAtRestart);
      continue;
    }
    TraceArgs(kTracePendingCopied, path.c_str(), target.c_str());
    SetTrackState(tracked, kTrackTemporary);
    std::wstring copy = std::move(target);
    Mutable(tracked, rec::fsta::TargetPath).clear();
    if (Record* owned = TrackPath(db, L"", 0)) {
      SetTrackState(*owned, kTrackOwned);
      Set(*owned, rec::fsta::Path, std::move(copy));
    }
  }
}

}  // namespace vel
