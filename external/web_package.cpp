// A web package: a small setup program whose archive and component packages
// lie on a web server. a141 fetches the ones the run needs into a folder of
// the package below the product cache folder, before the files are
// installed from them.
#include <cstring>

#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "engine/action_host.h"
#include "engine/component_records.h"
#include "engine/component_tree.h"
#include "engine/product_records.h"
#include "external/download_actions.h"
#include "external/download_file.h"
#include "items/folder_track.h"
#include "items/items_host.h"
#include "items/tracked_paths.h"
#include "runtime/file_ops.h"
#include "runtime/format.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolProductFolder = 409;  // VelProductFolder
constexpr uint32_t kFailureDownload = 0x80008000;

bool InstalledCopy(const SetupDatabase& db) { return HeaderU64(db, kHeaderFirstInstall) != 0; }

// "<VelProductFolder>\" and the two halves of the package identifier
// combined by exclusive or, as 16 hexadecimal digits.
std::wstring DownloadFolder(SetupDatabase& db) {
  uint64_t halves[2] = {};
  if (const uint8_t* code = HostPackageCode()) std::memcpy(halves, code, sizeof(halves));
  const Record* folder = FindSymbolByNumber(db, kSymbolProductFolder);
  const std::wstring base = folder ? ExpandToString(db, GetSymbolText(*folder)) : std::wstring();
  return JoinPath(base, FormatText(L"%016I64X", halves[0] ^ halves[1]));
}

std::wstring DownloadBase(SetupDatabase& db) {
  std::wstring base = ExpandToString(db, Get(*db.product, rec::inst::DownloadUrl));
  if (base.empty() || base.back() != L'/') base.push_back(L'/');
  return base;
}

// One package into the download folder; its path is kept in the record's
// field for the file installation and for later runs.
template <uint8_t Code>
bool FetchInto(SetupDatabase& db, const std::wstring& folder, const std::wstring& base, Record& owner,
               Field<Code> pathField, const std::wstring& fileName) {
  TrackFolderPath(db, folder, kFolderOwned);
  const std::wstring target = JoinPath(folder, fileName);
  Set(owner, pathField, target);
  return DownloadPackage(db, base, target);
}

}  // namespace

bool DownloadPackage(SetupDatabase& db, const std::wstring& base, const std::wstring& target) {
  if (InstalledCopy(db) && FileExists(target)) {
    TraceArgs(kTracePackageOnDisk, target.c_str());
    return true;
  }
  const std::wstring address = base + target.substr(target.find_last_of(L"\\/") + 1);
  DownloadOutcome outcome;
  const DWORD result = DownloadFile(db, address, target, 0, outcome);
  TraceFormat(kTraceDownloadDone, address.c_str(), target.c_str(), static_cast<unsigned long>(result),
              static_cast<unsigned long>(outcome.status));
  if (result == 0 && outcome.status >= 200 && outcome.status <= 299) {
    if (Record* tracked = TrackPath(db, target, 0)) SetTrackState(*tracked, kTrackOwned);
    return true;
  }
  DeleteFileChecked(target);
  ActionHost& host = EngineHost();
  if (host.reportInstallFailure) host.reportInstallFailure(kFailureDownload, true);
  return false;
}

int32_t ExecuteDownloadPackages(Record&, SetupDatabase& db, const EventBlock*) {
  if (!db.product) return kActionDone;
  const std::wstring folder = DownloadFolder(db);
  const std::wstring base = DownloadBase(db);
  if ((ProductFlags(db) & kProductWebPackage) &&
      !FetchInto(db, folder, base, *db.product, rec::inst::MainArchivePath, kWebMainArchiveName))
    return kActionCancelled;
  const Record* failed = ForEachComponent(db, 0, [&](Record& component) {
    if (!(Get(component, rec::cmp9::ComponentFlags) & kComponentOwnPackage)) return true;
    if (ComponentEffectiveAction(component) != kComponentInstall) return true;
    return FetchInto(db, folder, base, component, rec::cmp9::PackagePath, Get(component, rec::cmp9::Name) + kComponentPackageSuffix);
  });
  return failed ? kActionCancelled : kActionDone;
}

}  // namespace vel
