#include "items/file_sources.h"

#include <string>

#include "containers/archive_reader.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/component_records.h"
#include "engine/component_tree.h"
#include "engine/product_records.h"
#include "items/item_actions.h"
#include "items/items_host.h"
#include "runtime/file_ops.h"
#include "runtime/format.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"

namespace vel {
namespace {

void CloseOpenArchive() {
  if (ArchiveReader* reader = HostArchiveReader(); ArchiveIsOpen(reader)) CloseArchiveReader(*reader);
}

DWORD FailSource(DWORD error, bool traceUnavailable) {
  if (traceUnavailable) TraceArgs(kTraceArchiveUnavailable);
  ReportItemFailure(kFailureClassFiles);
  return error;
}

// Opens the archive, walks it and closes it; the path actually opened goes
// to opened.
DWORD ExtractFromArchive(SetupDatabase& db, PtrList<Record>& changed, std::unordered_set<uint64_t>& seen,
                         const std::wstring& path,
                         const uint8_t* packageCode, uint64_t archiveId, bool traceUnavailable,
                         std::wstring& opened) {
  CloseOpenArchive();
  if (DWORD error = HostOpenArchive(path.c_str(), packageCode, archiveId, opened)) {
    return FailSource(error, traceUnavailable);
  }
  DWORD error = ExtractArchiveFiles(db, changed, seen);
  CloseOpenArchive();
  return error;
}

// Step 1: the setup's own archive, opened unless it is open already.
DWORD MainArchiveSource(SetupDatabase& db, PtrList<Record>& changed, std::unordered_set<uint64_t>& seen) {
  std::wstring path = HostArchivePath();
  if (!ArchiveIsOpen(HostArchiveReader())) {
    std::wstring opened;
    if (DWORD error = HostOpenArchive(path.c_str(), nullptr, 0, opened)) return FailSource(error, true);
    if (!opened.empty()) path = opened;
  }
  SetSymbolValue(db, kSymbolArchivePath, path);
  DWORD error = ExtractArchiveFiles(db, changed, seen);
  CloseOpenArchive();
  return error;
}

// Step 2: the first disk in the source folder, else beside the archive.
DWORD SpannedSource(SetupDatabase& db, PtrList<Record>& changed, std::unordered_set<uint64_t>& seen) {
  std::wstring folder = HostSourceFolder();
  if (folder.empty()) {
    folder = HostArchivePath();
    CutToParent(folder);
  }
  std::wstring opened;
  return ExtractFromArchive(db, changed, seen, JoinPath(folder, FormatText(kDiskVolumeFormat, 1u)), HostPackageCode(), 0,
                            true, opened);
}

// Steps 3 and 4: an archive of the package at a path that exists; a file the
// user picked instead is stored in the record's field.
template <uint8_t Code>
DWORD PackageSource(SetupDatabase& db, PtrList<Record>& changed, std::unordered_set<uint64_t>& seen, Record& owner,
                    Field<Code> pathField) {
  const std::wstring path = Get(owner, pathField);
  if (path.empty() || !FileExists(path)) return 0;
  std::wstring opened;
  DWORD error = ExtractFromArchive(db, changed, seen, path, HostPackageCode(), owner.id, false, opened);
  if (!opened.empty() && opened != path) Set(owner, pathField, opened);
  return error;
}

}  // namespace

bool ArchiveIsOpen(const ArchiveReader* reader) { return reader && reader->decoder; }

DWORD InstallFileSources(SetupDatabase& db, PtrList<Record>& changed) {
  const uint32_t flags = ProductFlags(db);
  std::unordered_set<uint64_t> seen;
  DWORD error = 0;
  if (flags & kProductFilesInOwnArchive) error = MainArchiveSource(db, changed, seen);
  if (!error && (flags & kProductFilesSpanned)) error = SpannedSource(db, changed, seen);
  if (!error && (flags & kProductWebPackage) && db.product) {
    error = PackageSource(db, changed, seen, *db.product, rec::inst::MainArchivePath);
  }
  if (!error) {
    ForEachComponent(db, kWalkParentFirst, [&](Record& component) {
      if (ComponentEffectiveAction(component) != kComponentInstall) return true;
      if (!(Get(component, rec::cmp9::ComponentFlags) & kComponentOwnPackage)) return true;
      error = PackageSource(db, changed, seen, component, rec::cmp9::PackagePath);
      return error == 0;
    });
  }
  // A web package's files may come from a main archive that is read only
  // when present; the files of the setup's own archives must all have come.
  const bool ownArchives = (flags & (kProductFilesInOwnArchive | kProductFilesSpanned)) && !(flags & kProductWebPackage);
  if (!error && ownArchives) error = CheckArchiveFilesFound(db, seen);
  if (!error) error = ExtractExternalFiles(db, changed);
  return error;
}

}  // namespace vel
