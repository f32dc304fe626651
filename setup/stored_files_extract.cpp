/*
 * Walks the archive's stored files in sequence and extracts those that have a database record.
 * Nothing here seeks: NextEntry continues from where the reader stands, so the reader must already
 * be positioned at the first stored file. The first error ends the walk, and files extracted
 * before it stay in place.
 */
#include "setup/stored_files_extract.h"

#include "containers/archive_entry.h"
#include "containers/record_types.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"
#include "setup/setup_state.h"
#include "setup/support_files.h"

namespace vel {

DWORD ExtractStoredFiles(SetupDatabase& db) {
  SetupState* state = CurrentSetup();
  // An installed copy leaves with success before an archive reader is asked for.
  if (!state || !state->FreshPackage) return 0;
  if (!state->Archive) return ERROR_INVALID_PARAMETER;
  ArchiveReader& reader = *state->Archive;
  const uint32_t count = HeaderU32(db, kHeaderStoredFileCount);
  std::wstring folder = count ? WorkingFolder(db) : std::wstring();
  for (uint32_t index = 0; index < count; ++index) {
    EntryHeader header;
    if (DWORD error = NextEntry(reader, header)) {
      TraceFormat(kTraceStoredFileFailed, index, static_cast<unsigned long>(error));
      return error;
    }
    Record* stored = FindRecord(db, header.id, rec::stof::kTag);
    if (!stored) {
      TraceFormat(kTraceStoredFileWithoutRecord, index);
      // The entry's data must be consumed even when unwanted, so that the next NextEntry finds a
      // header. A skipped entry still counts towards count.
      if (DWORD error = SkipEntryData(reader, header)) {
        TraceFormat(kTraceStoredFileFailed, index, static_cast<unsigned long>(error));
        return error;
      }
      continue;
    }
    std::wstring path = JoinPath(folder, Get(*stored, rec::stof::FileName));
    if (DWORD error = ExtractEntry(reader, header, path.c_str())) {
      TraceFormat(kTraceExtractFailed, path.c_str(), static_cast<unsigned long>(error));
      return error;
    }
    TraceArgs(kTraceExtracted, path.c_str());
    // Stored only after a successful extraction, so the record does not name a file that failed to
    // extract.
    Set(*stored, rec::stof::ExtractedPath, path);
  }
  return 0;
}

}  // namespace vel
