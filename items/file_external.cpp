/*
 * Installs the files that come from a source folder instead of the archive. Each one passes
 * PrepareFileInstall, is copied to its temporary path and is then handed to InstallFromTemp for
 * placement. A failed file ends the loop only when ReportItemFailure answers true; otherwise the
 * next one is tried.
 */
#include <string>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/file_decide.h"
#include "items/file_install_step.h"
#include "items/file_paths.h"
#include "items/file_place.h"
#include "items/file_sources.h"
#include "items/folder_records.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// The source folder, the source names of the file's folder chain (outermost
// first, up to the innermost folder that has none), then SourceName.
std::wstring ExternalSourcePath(SetupDatabase& db, const Record& file) {
  std::vector<const std::wstring*> chain;
  for (Record* folder = FolderOfFile(db, file); folder; folder = ParentFolder(*folder)) {
    const std::wstring& part = Get(*folder, rec::fldr::SourcePath);
    if (part.empty()) break;
    chain.push_back(&part);
  }
  std::wstring path = HostSourceFolder();
  // The chain was gathered from the innermost folder outwards, so it is walked backwards: with
  // "bin" and then "app" in the chain, source folder "D:\src" and name "a.dll", the path becomes
  // "D:\src\app\bin\a.dll".
  for (size_t i = chain.size(); i-- > 0;) AppendPathPart(path, *chain[i]);
  AppendPathPart(path, Get(file, rec::file::SourceName));
  return path;
}

}  // namespace

DWORD ExtractExternalFiles(SetupDatabase& db, PtrList<Record>& changed) {
  // Gathered first: placing a file may add tracked paths to the database.
  std::vector<Record*> files;
  for (Record* file : db.files) {
    if (Get(*file, rec::file::FileFlags) & kFileExternal) files.push_back(file);
  }
  for (Record* file : files) {
    if (PollCancel(true)) return ERROR_CANCELLED;
    if (PrepareFileInstall(db, *file, changed) < kFileDecisionReplace) continue;
    const std::wstring source = ExternalSourcePath(db, *file);
    const std::wstring temporary = TemporaryPathOf(*file);
    // FALSE lets the copy overwrite a temporary file already at that path.
    if (!CopyFileW(source.c_str(), temporary.c_str(), FALSE)) {
      const DWORD error = GetLastError();
      TraceFormat(kTraceExternalCopyFailed, source.c_str(), temporary.c_str(), static_cast<unsigned long>(error));
      SetInstallState(*file, kItemFailed);
      if (ReportItemFailure(kFailureClassFiles)) return error;
      continue;
    }
    const DWORD attributes = Get(*file, rec::file::FileAttributes);
    // CopyFileW carries over the attributes of the source, such as read-only; the record's own
    // replace them here. A record value of 0 is written as FILE_ATTRIBUTE_NORMAL, the value
    // Windows uses for no other attributes.
    SetFileAttributesW(temporary.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    TraceArgs(kTraceExternalCopied, source.c_str(), temporary.c_str());
    // Counted by the record's size once the copy exists, so a file whose placement then fails has
    // still moved the progress on.
    HostAdvanceProgress(Get(*file, rec::file::ByteSize));
    if (DWORD error = InstallFromTemp(db, *file, temporary, changed)) {
      if (ReportItemFailure(FileFailureClass(error))) return error;
    }
  }
  return 0;
}

}  // namespace vel
