/*
 * Extracts the registration programs that the product's flags ask for and remembers where each one
 * lies, so that a file can be registered with the one for its processor kind.
 * PrepareRegistrationTools has to run before RegistrationToolFor, which only reads the paths it
 * stored; an empty path means that the tool is not available. ToolArguments uses none of this
 * state and builds just the arguments, without the program's name.
 */
#include "items/registration_tools.h"

#include "containers/object_store_fields.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "containers/resource_localized.h"
#include "items/folder_track.h"
#include "items/tracked_paths.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolProductFolder = 409;  // VelProductFolder

struct ToolKind {
  uint32_t productFlag;
  const wchar_t* fileName;   // beside the cache folder (ProductFlags bit 13 clear)
  const wchar_t* subfolder;  // with bit 13: subfolder + "regsvr32.exe"
  uint16_t resource;
};

// The order must match kX86, kX64 and kArm64: the same index selects the entry here and the path
// in gToolPaths.
constexpr ToolKind kTools[] = {
    {1u << 24, L"regX86.exe", L"x86", 2},
    {1u << 25, L"regX64.exe", L"x64", 3},
    {1u << 26, L"regArm64.exe", L"Arm64", 4},
};
constexpr size_t kX86 = 0, kX64 = 1, kArm64 = 2;

// The run's tool paths, by processor kind.
std::wstring gToolPaths[3];

void TraceExtraction(size_t kind, const std::wstring& path, DWORD error) {
  const unsigned long code = error;
  if (kind == kX86) TraceFormat(kTraceToolExtractedX86, path.c_str(), code);
  if (kind == kX64) TraceFormat(kTraceToolExtractedX64, path.c_str(), code);
  if (kind == kArm64) TraceFormat(kTraceToolExtractedArm64, path.c_str(), code);
}

DWORD PrepareTool(SetupDatabase& db, size_t kind, bool inSubfolder) {
  const ToolKind& tool = kTools[kind];
  const std::wstring cache = ExpandedSymbol(db, kSymbolProductFolder);
  std::wstring path;
  // For the x64 tool and a cache folder C:\Cache, this gives C:\Cache\x64\regsvr32.exe with the
  // subfolder and C:\Cache\regX64.exe without it.
  if (inSubfolder) {
    const std::wstring folder = JoinPath(cache, tool.subfolder);
    TrackFolderPath(db, folder, kFolderOwned);
    path = JoinPath(folder, L"regsvr32.exe");
  } else {
    path = JoinPath(cache, tool.fileName);
  }
  gToolPaths[kind] = path;
  DWORD error = 0;
  // A file already at the path is used as it is: it is not extracted, traced or marked as owned,
  // and the result is 0.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error = ExtractResourceFile(tool.resource, path.c_str());
    TraceExtraction(kind, path, error);
    // The file's presence decides, not the error, so a file left by an extraction that reported a
    // failure is tracked too.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      if (Record* tracked = TrackPath(db, path, 0)) SetTrackState(*tracked, kTrackOwned);
    }
  }
  // A tool that is not there runs for nobody.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) gToolPaths[kind].clear();
  return error;
}

}  // namespace

DWORD PrepareRegistrationTools(SetupDatabase& db) {
  ResetRegistrationTools();
  const uint32_t flags = db.product ? Get(*db.product, rec::inst::ProductFlags) : 0;
  DWORD first = 0;
  for (size_t kind = 0; kind < 3; ++kind) {
    if (!(flags & kTools[kind].productFlag)) continue;
    const DWORD error = PrepareTool(db, kind, (flags & kProductSelfRegOption) != 0);
    // A failure does not stop the remaining tools. With results 0, 5 and 2 the function returns 5.
    if (!first) first = error;
  }
  return first;
}

// Arm64 wins over x64 when both flags are set, and a file with neither gets the x86 tool. The
// reference points at the shared entry, so a later reset or preparation changes the text the
// caller sees.
const std::wstring& RegistrationToolFor(uint32_t fileFlags) {
  if (fileFlags & kFileToolArm64) return gToolPaths[kArm64];
  if (fileFlags & kFileToolX64) return gToolPaths[kX64];
  return gToolPaths[kX86];
}

// Target C:\a.dll with per-user classes, command X, kind 1 and install true gives "C:\a.dll" /c
// /i:`X` /r. A kind other than 1 or 2 adds no action letter. A null command omits /i: altogether,
// while an empty one still adds it with nothing between the backquotes.
std::wstring ToolArguments(const std::wstring& target, bool perUserClasses, const std::wstring* installCommand,
                           int32_t kind, bool install) {
  std::wstring arguments = L"\"" + target + L"\" ";
  if (perUserClasses) arguments += L"/c ";
  if (installCommand) arguments += L"/i:`" + *installCommand + L"` ";
  if (kind == 1) arguments += install ? L"/r" : L"/u";
  if (kind == 2) arguments += install ? L"/t" : L"/x";
  return arguments;
}

void ResetRegistrationTools() {
  for (std::wstring& path : gToolPaths) path.clear();
}

}  // namespace vel
