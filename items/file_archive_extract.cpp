#include <string>

#include "containers/archive_entry.h"
#include "containers/archive_reader.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/file_decide.h"
#include "items/file_install_step.h"
#include "items/file_place.h"
#include "items/file_sources.h"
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

DWORD WalkArchive(SetupDatabase& db, ArchiveReader& archive, PtrList<Record>& changed) {
  ArchiveReader* const reader = &archive;
  for (;;) {
    if (PollCancel(true)) return ERROR_CANCELLED;
    EntryHeader header{};
    DWORD error = NextEntry(*reader, header);
    if (error == ERROR_HANDLE_EOF) return 0;
    if (error) {
      TraceFormat(kTraceWalkFailed, static_cast<unsigned long>(error));
      ReportItemFailure(kFailureClassFiles);
      return error;
    }
    Record* file = IsSupportEntryId(header.id) ? nullptr : FindRecord(db, header.id, rec::file::kTag);
    if (!file) {
      if (!IsSupportEntryId(header.id)) {
        TraceFormat(kTraceNoFileRecord, static_cast<unsigned long long>(header.id));
      }
      if (DWORD skip = SkipEntryData(*reader, header)) error = skip;
    } else if (PrepareFileInstall(db, *file, changed) < kFileDecisionReplace) {
      if (DWORD skip = SkipEntryData(*reader, header)) error = skip;
    } else {
      const std::wstring temporary = TemporaryPathOf(*file);
      // An entry whose temporary copy cannot be created is passed over whole,
      // so that the walk stays at the entry boundary.
      if (DWORD extract = ExtractEntry(*reader, header, temporary.c_str())) {
        TraceFormat(kTraceExtractFailed, temporary.c_str(), static_cast<unsigned long>(extract));
        SetInstallState(*file, kItemFailed);
        if (ReportItemFailure(kFailureClassFiles)) return extract;
        continue;
      }
      TraceArgs(kTraceExtracted, temporary.c_str());
      if (DWORD place = InstallFromTemp(db, *file, temporary, changed)) {
        if (ReportItemFailure(kFailureClassFiles)) return place;
      }
    }
    if (error) {
      TraceFormat(kTraceWalkFailed, static_cast<unsigned long>(error));
      ReportItemFailure(kFailureClassFiles);
      return error;
    }
  }
}

}  // namespace

DWORD ExtractArchiveFiles(SetupDatabase& db, PtrList<Record>& changed) {
  ArchiveReader* reader = HostArchiveReader();
  if (!ArchiveIsOpen(reader)) {
    TraceArgs(kTraceArchiveUnavailable);
    ReportItemFailure(kFailureClassFiles);
    return ERROR_NO_MORE_FILES;
  }
  ProgressScope progress(*reader);
  return WalkArchive(db, *reader, changed);
}

}  // namespace vel
