#include "items/file_paths.h"

#include <string>

#include "containers/localized_text.h"
#include "containers/resource_strings.h"
#include "items/assembly_cache.h"
#include "items/item_records.h"
#include "runtime/path_checks.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolSystem64Folder = 104;
constexpr uint32_t kSymbolSystemFolder = 105;

// A target outside every volume (relative, a device) or with a name that is
// not one plain file name is refused: nothing is written or deleted there.
bool TargetAccepted(const std::wstring& name, const std::wstring& path, bool plainName) {
  if (plainName && IsAbsoluteVolumePath(path)) return true;
  TraceArgs(kTraceTargetRefused, name.c_str(), path.c_str());
  return false;
}

}  // namespace

Record* FolderOfFile(const SetupDatabase& db, const Record& file) {
  uint64_t id = Get(file, rec::file::FolderRef);
  return id ? FindRecord(db, id, rec::fldr::kTag) : nullptr;
}

bool ResolveFilePath(SetupDatabase& db, Record& file) {
  const std::wstring& name = Get(file, rec::file::AuthoredName);
  Record* folder = FolderOfFile(db, file);
  if (!folder) {
    TraceFormat(kTraceFolderMissing, name.c_str(), Get(file, rec::file::FolderRef));
    return false;
  }
  // A stored target (an installed file) is trusted no more than a new one:
  // a relative one would name a file in whatever the current folder is.
  if (const std::wstring& stored = Get(file, rec::file::TargetPath); !stored.empty() && InstallStateOf(file) > 0)
    return TargetAccepted(name, stored, true);

  uint32_t flags = Get(file, rec::file::FileFlags);
  const bool sideBySide = (flags & kFileSideBySide) && !SideBySideStoreAvailable();
  const bool dotNet = !sideBySide && (flags & kFileDotNetAssembly) && !AssemblyCacheAvailable();
  std::wstring folderPath;
  if (sideBySide || dotNet) {
    // Without its store the assembly becomes a shared, permanent file of the system folder.
    flags = (flags & ~kFileTemporary) | kFileShared;
    Set(file, rec::file::FileFlags, flags);
    const bool wide = sideBySide ? (flags & kFileSideBySide64) != 0 : (flags & kFileDotNet64) != 0;
    folderPath = ExpandedSymbol(db, wide ? kSymbolSystem64Folder : kSymbolSystemFolder);
    TraceArgs(sideBySide ? kTraceSideBySideFallback : kTraceDotNetFallback, name.c_str(), folderPath.c_str());
  } else {
    folderPath = Get(*folder, rec::fldr::FolderPath);
  }

  std::wstring target = ExpandToString(db, LocalizedTextFor(Get(file, rec::file::TargetName), RunLanguage()));
  std::wstring path = folderPath;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += target;
  SanitizePath(path, kSanitizeReplace);
  if (!TargetAccepted(name, path, IsPlainFileName(target))) return false;
  TraceArgs(kTraceFileResolved, name.c_str(), path.c_str());
  Set(file, rec::file::TargetPath, std::move(path));
  return true;
}

}  // namespace vel
