#include <functional>
#include <string>
#include <unordered_set>

#include "containers/archive_entry.h"
#include "containers/archive_reader.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "engine/component_records.h"
#include "items/file_paths.h"
#include "items/file_decide.h"
#include "items/file_install_step.h"
#include "items/file_place.h"
#include "items/file_sources.h"
#include "items/file_walk.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

void ReportBytes(ArchiveReader&, uint32_t event, uint64_t bytes) {
  if (event == kExtractProgressEvent) HostAdvanceProgress(bytes);
}

// Installs the byte progress of the walk and puts back what was there.
class ProgressScope {
 public:
  explicit ProgressScope(ArchiveReader& reader) : reader_(reader), saved_(reader.extractProgress) {
    reader.extractProgress = ReportBytes;
  }
  ~ProgressScope() { reader_.extractProgress = saved_; }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  ArchiveReader& reader_;
  ExtractProgress saved_;
};

// An entry that names a file already read, or whose size is not the file's
// own, comes from a damaged or forged archive: the file would be written
// wrong or not at all, and the walk cannot trust the entries after it.
// A repeated file keeps its state: it was written by its first entry, and
// the rollback must see it as installed to take it away again.
DWORD RefuseEntry(Record& file, const EntryHeader& header, const wchar_t* what, bool repeated) {
  TraceFormat(kTraceEntryMismatch, static_cast<unsigned long long>(file.id), what,
              static_cast<unsigned long long>(header.dataSize),
              static_cast<unsigned long long>(Get(file, rec::file::ByteSize)));
  if (!repeated) SetInstallState(file, kItemFailed);
  ReportItemFailure(kFailureClassFiles | kFailureClassAlwaysFatal);
  return ERROR_INVALID_DATA;
}

}  // namespace

DWORD WalkFailed(DWORD error) {
  TraceFormat(kTraceWalkFailed, static_cast<unsigned long>(error));
  ReportItemFailure(kFailureClassFiles);
  return error;
}

Record* EntryFile(SetupDatabase& db, const EntryHeader& header) {
  return IsSupportEntryId(header.id) ? nullptr : FindRecord(db, header.id, rec::file::kTag);
}

DWORD PlaceExtracted(SetupDatabase& db, Record& file, PtrList<Record>& changed,
                     const std::function<DWORD(const std::wstring&)>& extract, bool movedAhead) {
  const std::wstring temporary = TemporaryPathOf(file);
  if (DWORD error = extract(temporary)) {
    TraceFormat(kTraceExtractFailed, temporary.c_str(), static_cast<unsigned long>(error));
    SetInstallState(file, kItemFailed);
    return ReportItemFailure(kFailureClassFiles) ? error : 0;
  }
  TraceArgs(kTraceExtracted, temporary.c_str());
  if (DWORD place = InstallFromTemp(db, file, temporary, changed, movedAhead)) {
    if (ReportItemFailure(FileFailureClass(place))) return place;
  }
  return 0;
}

DWORD WalkEntry(SetupDatabase& db, ArchiveReader& reader, const EntryHeader& header, PtrList<Record>& changed,
                std::unordered_set<uint64_t>& seen) {
  Record* file = EntryFile(db, header);
  if (file && !seen.insert(file->id).second) return RefuseEntry(*file, header, L"repeated", true);
  if (file && header.dataSize != Get(*file, rec::file::ByteSize)) return RefuseEntry(*file, header, L"size", false);
  DWORD error = 0;
  if (!file) {
    if (!IsSupportEntryId(header.id)) {
      TraceFormat(kTraceNoFileRecord, static_cast<unsigned long long>(header.id));
    }
    error = SkipEntryData(reader, header);
  } else if (PrepareFileInstall(db, *file, changed) < kFileDecisionReplace) {
    error = SkipEntryData(reader, header);
  } else {
    // An entry whose temporary copy cannot be created is passed over whole,
    // so that the walk stays at the entry boundary.
    return PlaceExtracted(
        db, *file, changed,
        [&](const std::wstring& temporary) { return ExtractEntry(reader, header, temporary.c_str()); }, false);
  }
  return error ? WalkFailed(error) : 0;
}

namespace {

DWORD WalkArchive(SetupDatabase& db, ArchiveReader& reader, PtrList<Record>& changed,
                  std::unordered_set<uint64_t>& seen) {
  for (;;) {
    if (PollCancel(true)) return ERROR_CANCELLED;
    EntryHeader header{};
    DWORD error = NextEntry(reader, header);
    if (error == ERROR_HANDLE_EOF) return 0;
    if (error) return WalkFailed(error);
    if (DWORD stop = WalkEntry(db, reader, header, changed, seen)) return stop;
  }
}

// Files of a component that carries its own package come from that package,
// which is read only when it is present.
bool FromComponentPackage(SetupDatabase& db, const Record& file) {
  for (uint64_t id : Get(file, rec::insi::ComponentRefs)) {
    const Record* component = FindRecord(db, id, rec::cmp9::kTag);
    if (component && (Get(*component, rec::cmp9::ComponentFlags) & kComponentOwnPackage)) return true;
  }
  return false;
}

}  // namespace

DWORD CheckArchiveFilesFound(SetupDatabase& db, const std::unordered_set<uint64_t>& seen) {
  for (Record* file : db.files) {
    if (RequestedAction(*file) <= 0 || seen.count(file->id)) continue;
    if ((Get(*file, rec::file::FileFlags) & kFileExternal) || FromComponentPackage(db, *file)) continue;
    if (DecideFileInstall(db, *file) < kFileDecisionReplace) continue;  // nothing to write after all
    TraceFormat(kTraceEntryMissing, static_cast<unsigned long long>(file->id),
                Get(*file, rec::file::TargetPath).c_str());
    SetInstallState(*file, kItemFailed);
    ReportItemFailure(kFailureClassFiles | kFailureClassAlwaysFatal);
    return ERROR_FILE_NOT_FOUND;
  }
  return 0;
}

DWORD ExtractArchiveFiles(SetupDatabase& db, PtrList<Record>& changed, std::unordered_set<uint64_t>& seen) {
  ArchiveReader* reader = HostArchiveReader();
  if (!ArchiveIsOpen(reader)) {
    TraceArgs(kTraceArchiveUnavailable);
    ReportItemFailure(kFailureClassFiles);
    return ERROR_NO_MORE_FILES;
  }
  ProgressScope progress(*reader);
  const uint32_t threads = FilePlacementThreads();
  if (threads > 1) return WalkArchiveAhead(db, *reader, changed, seen, threads);
  return WalkArchive(db, *reader, changed, seen);
}

}  // namespace vel
