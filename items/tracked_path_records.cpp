// Creating and purging tracked-path records.
#include "items/tracked_paths.h"

#include "runtime/path_parts.h"
#include "runtime/runtime_context.h"
#include "runtime/string_parts.h"

namespace vel {

uint64_t CurrentRunId() {
  const RuntimeContext* runtime = Runtime();
  // Without a runtime context the id is 0, so records created then carry OwnerRun 0.
  return runtime ? runtime->randomSeed : 0;
}

Record* TrackPath(SetupDatabase& db, const std::wstring& path, uint64_t itemId) {
  RecordPtr record = CreateRecord(db, rec::fsta::kTag, NewRecordId());
  if (!record) return nullptr;
  Set(*record, rec::fsta::OwnerRun, CurrentRunId());
  Set(*record, rec::fsta::ItemRef, itemId);
  SetTrackState(*record, kTrackNothing);
  Set(*record, rec::fsta::Path, path);
  // The raw pointer is taken before InsertRecord, after which record may no longer hold it.
  Record* tracked = record.get();
  if (InsertRecord(db, record) != 0) return nullptr;
  if (!db.trackedPaths.Append(tracked)) {
    // PurgeTrackedPaths walks the list alone, so a record left out of it would stay in the
    // database unseen; the insertion is undone instead.
    RemoveRecord(db, tracked);
    return nullptr;
  }
  return tracked;
}

DWORD TrackPendingCopy(SetupDatabase& db, const std::wstring& path, uint64_t itemId, const std::wstring& targetFolder,
                       const std::wstring& fileName) {
  Record* tracked = TrackPath(db, path, itemId);
  if (!tracked) return ERROR_INTERNAL_ERROR;
  SetTrackState(*tracked, kTrackCopyPending);
  if (!targetFolder.empty()) {
    std::wstring name = fileName.empty() ? std::wstring(FileNamePart(path)) : fileName;
    Set(*tracked, rec::fsta::TargetPath, JoinPath(targetFolder, name));
  }
  return 0;
}

void PurgeTrackedPaths(SetupDatabase& db) {
  PtrList<Record>& list = db.trackedPaths;
  // Walking backwards means RemoveAt shifts only entries already visited. With three records i
  // takes 2, 1, 0; an empty list skips the body.
  for (size_t i = list.Count(); i-- > 0;) {
    Record* tracked = list.Get(i);
    int32_t state = TrackStateOf(*tracked);
    if (state != kTrackNothing && state != kTrackDone) continue;
    // The list entry goes before the record is destroyed, so the list never holds a dangling
    // pointer.
    list.RemoveAt(i);
    RemoveRecord(db, tracked);
  }
}

}  // namespace vel
