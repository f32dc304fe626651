/*
 * Finds or extracts the package's support files, depending on whether the package is fresh.
 * LocateSupportFile handles one file and ExtractSupportFiles runs it over the table. For a fresh
 * package the archive must already be open in the state's reader.
 */
#include "setup/support_files.h"

#include "containers/archive_layout.h"
#include "items/tracked_paths.h"
#include "runtime/file_ops.h"
#include "runtime/path_parts.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "setup/setup_data_archive.h"
#include "setup/setup_state.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolPreinstallFolder = 413;

struct SupportFile {
  uint64_t entryId;
  const wchar_t* name;
};
constexpr SupportFile kSupportFiles[] = {
    {kEntrySetupIcon, L"Setup.ico"},
    {kEntryReadme, L"Readme.txt"},
};

}  // namespace

std::wstring WorkingFolder(SetupDatabase& db) { return ExpandedSymbol(db, kSymbolPreinstallFolder); }

DWORD LocateSupportFile(SetupDatabase& db, uint64_t entryId, const wchar_t* fileName, std::wstring& path) {
  SetupState* state = CurrentSetup();
  DWORD error = 0;
  if (state && state->FreshPackage) {
    path = JoinPath(WorkingFolder(db), fileName);
    error = ExtractSetupEntry(entryId, path);
    // The target folder is passed as unexpanded text. Only a file that was extracted is recorded.
    if (!error) error = TrackPendingCopy(db, path, entryId, kProductFolderText, fileName);
  } else {
    path = JoinPath(ExpandToString(db, kProductFolderText), fileName);
    SanitizePath(path, kSanitizeReplace);
    TraceArgs(kTraceSupportFile, path.c_str());
  }
  // Checks the outcome of both branches. An earlier extraction or tracking error is kept in
  // preference to the lookup's own, and a tracking error is returned even when the file exists.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!error) error = GetLastError();
    TraceFormat(kTraceSupportFileMissing, path.c_str(), static_cast<unsigned long>(error));
  }
  return error;
}

void ExtractSupportFiles(SetupDatabase& db) {
  for (const SupportFile& file : kSupportFiles) {
    std::wstring path;
    // The result is dropped, so a missing icon does not keep the readme from being tried.
    LocateSupportFile(db, file.entryId, file.name, path);
  }
}

}  // namespace vel
