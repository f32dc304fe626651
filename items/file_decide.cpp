/*
 * Decides whether an incoming file is skipped, kept, replaced or installed new. The checks run in
 * a fixed order and the first that settles the matter returns: no request, a missing assembly
 * store, an absent target, a folder in its place, the action code, and last the file protection.
 * The order of the result values matters, since callers treat those below kFileDecisionReplace as
 * nothing to write.
 */
#include "items/file_decide.h"

#include "containers/archive_entry.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "items/assembly_cache.h"
#include "items/file_info.h"
#include "items/file_paths.h"
#include "items/file_protection.h"
#include "items/item_records.h"
#include "runtime/trace_log.h"

namespace vel {

int DecideFileInstall(SetupDatabase&, Record& file, bool targetAbsent) {
  const std::wstring& target = Get(file, rec::file::TargetPath);
  const int32_t code = RequestedAction(file);
  if (code <= 0) {
    TraceArgs(kTraceNothingRequested, target.c_str());
    return kFileDecisionSkip;
  }
  const uint32_t flags = Get(file, rec::file::FileFlags);
  if ((flags & kFileNeedsSideBySide) && !SideBySideStoreAvailable()) {
    TraceArgs(kTraceNoSideBySideStore, target.c_str());
    return kFileDecisionSkip;
  }
  if ((flags & kFileNeedsDotNetCache) && !AssemblyCacheAvailable()) {
    TraceArgs(kTraceNoAssemblyCache, target.c_str());
    return kFileDecisionSkip;
  }

  const FileInfo incoming = FileInfoFromRecord(file);
  FileInfo existing{};
  // A target whose details cannot be read counts as absent, whatever the error was. With
  // targetAbsent set the disk is not asked at all.
  if (targetAbsent || FileInfoFromDisk(target, existing) != 0) {
    if (code == 2) {
      TraceArgs(kTraceAbsentSkipped, target.c_str());
      return kFileDecisionSkip;
    }
    TraceArgs(kTraceAbsentInstall, target.c_str());
    return kFileDecisionInstallNew;
  }

  if (existing.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A folder is no older copy to keep or compare: the file goes on to its
    // placement, which fails and leaves the folder as it is.
    TraceArgs(kTraceFolderInPlace, target.c_str());
    return kFileDecisionInstallNew;
  }
  TraceFileInfo(kTraceNewFile, target, incoming);
  TraceFileInfo(kTraceExistingFile, target, existing);
  switch (code) {
    case 1: TraceArgs(kTraceKeptByCode, target.c_str()); return kFileDecisionKeep;
    case 3:
      if (ModifiedAfterCreation(existing)) {
        TraceArgs(kTraceModifiedByUser, target.c_str());
        return kFileDecisionKeep;
      }
      [[fallthrough]];
    case 2:
    case 4:
      // Equal versions give 0 and keep the existing file; only a strictly newer one goes on.
      if (CompareEntryVersions(&incoming, &existing) <= 0) {
        TraceArgs(kTraceExistingNotOlder, target.c_str());
        return kFileDecisionKeep;
      }
      TraceArgs(kTraceNewIsNewer, target.c_str());
      break;
    case 5: TraceArgs(kTraceReplaceByCode, target.c_str()); break;
    // Codes above 5 end here only when a file is present; for an absent target they have already
    // returned kFileDecisionInstallNew.
    default:
      return kFileDecisionSkip;
  }
  // Reached only when a replacement is otherwise settled, and it overrules even code 5.
  if (IsFileProtected(target)) {
    TraceArgs(kTraceProtected, target.c_str());
    return kFileDecisionKeep;
  }
  return kFileDecisionReplace;
}

}  // namespace vel
