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
#include "runtime/owned_handle.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr uint32_t kTraceExtracted = 0x74005;
constexpr uint32_t kTraceExtractFailed = 0x7C005;
constexpr uint32_t kTraceNoFileRecord = 0x70036;
constexpr uint32_t kTraceWalkFailed = 0x7C024;
constexpr uint32_t kTraceArchiveUnavailable = 0x7C021;

void ReportBytes(ArchiveReader&, uint32_t event, uint64_t bytes) {
  if (event == kExtractProgressEvent) HostAdvanceProgress(bytes);
}

// The temporary copy can be created. Checked before extracting, so that an
// entry whose file cannot be written is skipped whole and the walk stays at
// the entry boundary.
DWORD CanCreate(const std::wstring& path) {
  OwnedHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
  return handle ? 0 : GetLastError();
}

DWORD ExtractToTemporary(ArchiveReader& reader, const EntryHeader& header, const std::wstring& temporary) {
  if (DWORD error = CanCreate(temporary)) {
    SkipEntryData(reader, header);
    return error;
  }
  return ExtractEntry(reader, header, temporary.c_str());
}

}  // namespace

DWORD ExtractArchiveFiles(SetupDatabase& db, PtrList<Record>& changed) {
  ArchiveReader* reader = HostArchiveReader();
  if (!ArchiveIsOpen(reader)) {
    TraceArgs(kTraceArchiveUnavailable, {});
    ReportItemFailure(kFailureClassFiles);
    return ERROR_NO_MORE_FILES;
  }
  reader->extractProgress = ReportBytes;
  for (;;) {
    if (PollCancel(true)) return ERROR_CANCELLED;
    EntryHeader header{};
    DWORD error = NextEntry(*reader, header);
    if (error == ERROR_HANDLE_EOF) return 0;
    if (error) {
      TraceFormat(kTraceWalkFailed, L"%lu", static_cast<unsigned long>(error));
      ReportItemFailure(kFailureClassFiles);
      return error;
    }
    Record* file = IsSupportEntryId(header.id) ? nullptr : FindRecord(db, header.id, rec::file::kTag);
    if (!file) {
      if (!IsSupportEntryId(header.id)) {
        TraceFormat(kTraceNoFileRecord, L"%016I64X", static_cast<unsigned long long>(header.id));
      }
      if (DWORD skip = SkipEntryData(*reader, header)) error = skip;
    } else if (PrepareFileInstall(db, *file, changed) < kFileDecisionReplace) {
      if (DWORD skip = SkipEntryData(*reader, header)) error = skip;
    } else {
      const std::wstring temporary = TemporaryPathOf(*file);
      if (DWORD extract = ExtractToTemporary(*reader, header, temporary)) {
        TraceFormat(kTraceExtractFailed, L"%s|%lu", temporary.c_str(), static_cast<unsigned long>(extract));
        SetInstallState(*file, kItemFailed);
        if (ReportItemFailure(kFailureClassFiles)) return extract;
        continue;
      }
      TraceArgs(kTraceExtracted, {temporary.c_str()});
      if (DWORD place = InstallFromTemp(db, *file, temporary, changed)) {
        if (ReportItemFailure(kFailureClassFiles)) return place;
      }
    }
    if (error) {
      TraceFormat(kTraceWalkFailed, L"%lu", static_cast<unsigned long>(error));
      ReportItemFailure(kFailureClassFiles);
      return error;
    }
  }
}

}  // namespace vel
