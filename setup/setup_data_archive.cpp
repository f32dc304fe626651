/*
 * Opens archives in the setup state's one reader and extracts entries from it by id.
 * LoadDatabaseFromArchive strings the parts together: it opens the archive, extracts the database
 * entry to a temporary file and has LoadDatabaseFile read that. Nothing here closes the reader, so
 * later ExtractSetupEntry calls work on the archive opened last.
 */
#include "setup/setup_data_archive.h"

#include "containers/archive_entry.h"
#include "containers/archive_layout.h"
#include "containers/archive_reader.h"
#include "runtime/file_ops.h"
#include "runtime/format.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "setup/archive_callbacks.h"
#include "setup/setup_database_file.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

// The run has one reader, so one set of callback data.
SetupArchiveContext g_archiveContext;

// GetTempPathW returns 0 on failure and the size it needs when the buffer is too small. Both cases
// leave the folder part empty, so the name becomes relative to the current directory. A random
// value of 0x1A2B gives "00001A2B.dat"; without a runtime context the name is "00000000.dat".
std::wstring TemporaryDatabasePath() {
  wchar_t folder[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  const RuntimeContext* context = Runtime();
  uint32_t random = context ? context->randomSeedFolded : 0;
  return std::wstring(folder, n <= MAX_PATH ? n : 0) +
         FormatText(L"%08lX.dat", static_cast<unsigned long>(random));
}

}  // namespace

// The start value -1, meaning that /c was absent, takes the default branch, as does 1.
uint32_t VerifyFlagsForArchiveCheck(int32_t archiveCheck) {
  switch (archiveCheck) {
    case 0: return 0;
    case 2: return kVerifyEveryVolume;
    default: return kVerifyWritableVolumes;
  }
}

DWORD OpenSetupArchive(const wchar_t* path, const uint8_t* packageCode, uint64_t archiveSetValue,
                       std::wstring& opened) {
  opened.clear();
  SetupState* state = CurrentSetup();
  if (!state || !state->Archive) return ERROR_INTERNAL_ERROR;
  ArchiveReader& reader = *state->Archive;
  // The context outlives each open, so a window left from an earlier one is cleared before the
  // callbacks are installed.
  g_archiveContext.progressWindow = nullptr;
  InstallArchiveCallbacks(reader, g_archiveContext);
  DWORD error = OpenArchiveReader(reader, path, packageCode, archiveSetValue,
                                  VerifyFlagsForArchiveCheck(state->ArchiveCheck));
  // Runs on success and failure alike, before the error is looked at.
  CloseCheckProgress(reader);
  opened = reader.archivePath;
  if (error)
    TraceFormat(kTraceArchiveOpenFailed, opened.c_str(), static_cast<unsigned long>(error));
  else
    TraceArgs(kTraceArchiveOpened, opened.c_str());
  return error;
}

DWORD ExtractSetupEntry(uint64_t id, const std::wstring& path) {
  SetupState* state = CurrentSetup();
  if (!state || !state->Archive) return ERROR_INVALID_PARAMETER;
  EntryHeader header;
  if (DWORD error = SeekEntry(*state->Archive, id, header)) {
    TraceFormat(kTraceArchiveEntryMissing, id, static_cast<unsigned long>(error));
    return error;
  }
  if (DWORD error = ExtractEntry(*state->Archive, header, path.c_str())) {
    TraceFormat(kTraceExtractFailed, path.c_str(), static_cast<unsigned long>(error));
    return error;
  }
  TraceArgs(kTraceExtracted, path.c_str());
  return 0;
}

DWORD LoadDatabaseFromArchive(const wchar_t* path, DatabasePtr& out) {
  out.reset();
  SetupState* state = CurrentSetup();
  if (!state || !state->Archive) return ERROR_INVALID_PARAMETER;
  std::wstring opened;
  if (DWORD error = OpenSetupArchive(path, nullptr, 0, opened)) return error;
  // Set before the extraction, so the path stays recorded even when the database then fails to
  // load.
  if (opened != state->ArchivePath) state->ArchivePath = opened;

  std::wstring temporary = TemporaryDatabasePath();
  if (DWORD error = ExtractSetupEntry(kEntrySetupDatabase, temporary)) {
    // A failed extraction can leave a partial file behind. The result of the deletion is ignored
    // so that the extraction error reaches the caller.
    DeleteFileChecked(temporary);
    return error;
  }
  DWORD error = LoadDatabaseFile(temporary.c_str(), out);
  DeleteFileChecked(temporary);
  return error;
}

}  // namespace vel
