#include "items/assembly_publish.h"

#include <string>

#include "containers/record_types.h"
#include "engine/component_records.h"
#include "engine/product_records.h"
#include "items/assembly_cache.h"
#include "items/item_actions.h"
#include "items/items_host.h"
#include "runtime/com_ref.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// {8CEDC215-AC4B-488B-93C0-A50A49CB2FB8}: the identifier names a subkey of the uninstall key.
constexpr GUID kUninstallSubkeyScheme = {0x8cedc215, 0xac4b, 0x488b, {0x93, 0xc0, 0xa5, 0x0a, 0x49, 0xcb, 0x2f, 0xb8}};
constexpr wchar_t kReferenceData[] = L"Orvex";
// The function is missing (ERROR_PROC_NOT_FOUND), as W0028 reports it.
constexpr unsigned long kFunctionMissing = 127;

constexpr HRESULT kAlreadyInstalled = static_cast<HRESULT>(0x80073715);
constexpr HRESULT kNothingToDo = 14101;
constexpr HRESULT kRebootInitiated = static_cast<HRESULT>(0x80070BC2);  // success, restart needed
constexpr HRESULT kRebootRequired = static_cast<HRESULT>(0x80070BC9);   // failure, restart needed
constexpr HRESULT kSuccessReboot = ERROR_SUCCESS_REBOOT_REQUIRED;        // 3010
constexpr HRESULT kSuccessRestart = ERROR_SUCCESS_RESTART_REQUIRED;      // 3017

constexpr uint32_t kPhaseSequences = 1;
constexpr uint32_t kPhaseRollingBack = 3;

// The two cache objects of one walk: [0] .NET, [1] side-by-side.
struct WalkCaches {
  ComRef<IAssemblyCache> cache[2];
  IAssemblyCache* For(uint32_t flags) const { return cache[(flags & kAssemblyDotNet) ? 0 : 1].get(); }
};

void CreateCache(AssemblyKind kind, const wchar_t* label, ComRef<IAssemblyCache>& out) {
  CreateAssemblyCacheFn create = AssemblyCacheFactory(kind);
  if (!create) {
    TraceFormat(kTraceAssemblyCacheMissing, label, kFunctionMissing);
    return;
  }
  HRESULT hr = create(reinterpret_cast<IAssemblyCache**>(out.Out()), 0);
  if (FAILED(hr) || !out) {
    out.Reset();
    TraceFormat(kTraceAssemblyCacheMissing, label, static_cast<unsigned long>(hr));
  }
}

// The record is an assembly that takes part in this walk, and its cache is
// there (W0043 when it is not). Records that are not assemblies are skipped.
IAssemblyCache* CacheIfTakingPart(const Record& assembly, const WalkCaches& caches, bool publishing) {
  uint32_t flags = Get(assembly, rec::cmp9::ComponentFlags);
  if (!(flags & (kAssemblyDotNet | kAssemblySideBySide))) return nullptr;
  const ComponentRuntime* links = FindComponentLinks(assembly);
  int32_t action = links ? links->EffectiveAction : 0;
  int32_t disposition = links ? links->UninstallDisposition : 0;
  bool installedByRun = links && links->InstalledByRun;
  bool takesPart = false;
  switch (HostRunPhase()) {
    case kPhaseSequences:
      takesPart = publishing ? action == kComponentInstall : action >= kComponentRemove;
      break;
    case kPhaseRollingBack:
      takesPart = publishing ? action >= kComponentRemove && (disposition == kDispositionUninstalled ||
                                                              disposition == kDispositionStillInUse ||
                                                              disposition == kDispositionHasReferences)
                             : action == kComponentInstall && installedByRun;
      break;
    default:
      break;
  }
  if (!takesPart) return nullptr;
  IAssemblyCache* cache = caches.For(flags);
  if (!cache) TraceArgs(kTraceAssemblySkipped, Get(assembly, rec::cmp9::Name).c_str(), L"");
  return cache;
}

std::wstring ProductKeyNameOf(const SetupDatabase& db) {
  const Record* product = ProductRecord(db);
  return product ? Get(*product, rec::inst::ProductKeyName) : std::wstring();
}

// A record that takes part: its name in the progress display, and the key
// name that its install reference carries.
IAssemblyCache* StartVisit(const SetupDatabase& db, const Record& assembly, const WalkCaches& caches,
                           bool publishing, std::wstring& keyName) {
  IAssemblyCache* cache = CacheIfTakingPart(assembly, caches, publishing);
  if (!cache) return nullptr;
  HostSetStatusItem(Get(assembly, rec::cmp9::Name).c_str());
  keyName = ProductKeyNameOf(db);
  return cache;
}

bool UsesInterface(uint32_t flags) { return (flags & kAssemblyDotNet) || !AssemblyCaches().handWrittenStore; }


bool CacheKnows(IAssemblyCache& cache, const std::wstring& identity) {
  ASSEMBLY_INFO info{};
  info.cbAssemblyInfo = sizeof(info);
  // A cache may answer for an assembly it only knows of: it counts when installed.
  return !identity.empty() && SUCCEEDED(cache.QueryAssemblyInfo(0, identity.c_str(), &info)) &&
         (info.dwAssemblyFlags & ASSEMBLYINFO_FLAG_INSTALLED);
}

// A cache may leave part of a failed publication behind (a manifest without
// its files). An assembly that was not there before goes again; nothing
// referenced it, so it goes without a reference.
void RemoveRemains(IAssemblyCache& cache, const std::wstring& name, const std::wstring& identity) {
  if (!CacheKnows(cache, identity)) return;
  ULONG disposition = 0;
  HRESULT hr = cache.UninstallAssembly(0, identity.c_str(), nullptr, &disposition);
  TraceFormat(kTraceAssemblyRemainsRemoved, name.c_str(), identity.c_str(), static_cast<unsigned long>(hr));
}

// False when a failure stops the walk.
bool PublishOne(SetupDatabase& db, Record& assembly, const WalkCaches& caches) {
  std::wstring keyName;
  IAssemblyCache* cache = StartVisit(db, assembly, caches, true, keyName);
  if (!cache) return true;
  const std::wstring& name = Get(assembly, rec::cmp9::Name);
  FUSION_INSTALL_REFERENCE reference = AssemblyReference(keyName.c_str());
  uint64_t manifestId = Get(assembly, rec::asm9::ManifestRef);
  Record* manifest = FindRecord(db, manifestId, rec::file::kTag);
  if (!manifest) {
    TraceFormat(kTraceAssemblyFileMissing, name.c_str(), manifestId);
    return !ReportItemFailure(kFailureClassAssemblies);
  }
  std::wstring path = Get(*manifest, rec::file::TargetPath);
  const std::wstring& identity = Get(assembly, rec::asm9::AssemblyIdentity);
  const bool viaInterface = UsesInterface(Get(assembly, rec::cmp9::ComponentFlags));
  const bool knownBefore = viaInterface && CacheKnows(*cache, identity);
  HRESULT hr = viaInterface ? cache->InstallAssembly(0, path.c_str(), &reference)
                            : InstallLegacySxs(db, assembly, reference);
  // A cache may answer S_FALSE when it installed nothing (a manifest that
  // did not parse): the publication counts only when the cache knows the
  // assembly afterwards.
  if (viaInterface && hr == S_FALSE && !CacheKnows(*cache, identity)) hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (viaInterface && hr < 0 && !knownBefore) RemoveRemains(*cache, name, identity);
  if (hr < 0) TraceFormat(kTraceAssemblyPublishFailed, name.c_str(), path.c_str(), static_cast<unsigned long>(hr));
  if (hr == kAlreadyInstalled || hr == kNothingToDo) return true;
  if (hr == kRebootInitiated || hr == kRebootRequired || hr == kSuccessReboot || hr == kSuccessRestart)
    HostSetRebootNeeded(1);
  if (hr >= 0 || hr == kRebootInitiated) {
    TraceArgs(kTraceAssemblyPublished, name.c_str(), path.c_str());
    ComponentLinks(assembly).InstalledByRun = 1;
    return true;
  }
  return !ReportItemFailure(kFailureClassAssemblies);
}

bool UnpublishOne(SetupDatabase& db, Record& assembly, const WalkCaches& caches) {
  std::wstring keyName;
  IAssemblyCache* cache = StartVisit(db, assembly, caches, false, keyName);
  if (!cache) return true;
  const std::wstring& name = Get(assembly, rec::cmp9::Name);
  FUSION_INSTALL_REFERENCE reference = AssemblyReference(keyName.c_str());
  const std::wstring& identity = Get(assembly, rec::asm9::AssemblyIdentity);
  ULONG disposition = 0;
  HRESULT hr = UsesInterface(Get(assembly, rec::cmp9::ComponentFlags))
                   ? cache->UninstallAssembly(0, identity.c_str(), &reference, &disposition)
                   : UninstallLegacySxs(db, assembly, reference, disposition);
  if (hr == E_NOTIMPL) {
    // A cache that keeps no install references cannot tell whether another
    // product still uses the assembly: it stays, as it would for one.
    TraceFormat(kTraceAssemblyReferenceRefused, name.c_str(), identity.c_str(), static_cast<unsigned long>(hr));
    hr = S_OK;
    disposition = kDispositionHasReferences;
  }
  ComponentRuntime& links = ComponentLinks(assembly);
  links.UninstallDisposition = static_cast<int32_t>(disposition);
  if (hr < 0) {
    TraceFormat(kTraceAssemblyUnpublishFailed, name.c_str(), identity.c_str(), static_cast<unsigned long>(hr));
    return !ReportItemFailure(kFailureClassAssemblies);
  }
  TraceFormat(kTraceAssemblyUnpublished, name.c_str(), identity.c_str(), disposition);
  links.InstalledByRun = 0;
  return true;
}

int32_t Walk(SetupDatabase& db, bool (*visit)(SetupDatabase&, Record&, const WalkCaches&)) {
  WalkCaches caches;
  CreateCache(AssemblyKind::kDotNet, L"Fusion", caches.cache[0]);
  CreateCache(AssemblyKind::kSideBySide, L"SxS", caches.cache[1]);
  bool stopped = false;
  ForEachRecord(db, rec::asm9::kTag, [&](Record& assembly) {
    stopped = !visit(db, assembly, caches);
    return !stopped;
  });
  return stopped ? -3 : 0;
}

}  // namespace

FUSION_INSTALL_REFERENCE AssemblyReference(const wchar_t* productKeyName) {
  FUSION_INSTALL_REFERENCE reference{};
  reference.cbSize = sizeof(reference);
  reference.dwFlags = 0;
  reference.guidScheme = kUninstallSubkeyScheme;
  reference.szIdentifier = productKeyName;
  reference.szNonCannonicalData = kReferenceData;
  return reference;
}

int32_t PublishAssemblies(SetupDatabase& db) { return Walk(db, PublishOne); }
int32_t UnpublishAssemblies(SetupDatabase& db) { return Walk(db, UnpublishOne); }

}  // namespace vel
