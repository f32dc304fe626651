#pragma once
// Publishing and unpublishing "asm9" records in their cache, and the walks
// of a138 and a139 (Execute and Rollback) over every record.
//
// Which records take part follows the run phase: while the sequences run,
// publishing takes the assemblies being installed and unpublishing those
// being removed; while the run rolls back, unpublishing takes only what this
// run published (InstalledByRun) and publishing only what this run took out
// (UninstallDisposition 1, 2 or 5), so that a failed run leaves each cache
// as it found it.
#include <windows.h>
#include <fusion.h>

#include <cstdint>

#include "containers/object_store.h"

namespace vel {

// ComponentFlags bits of an "asm9" record.
inline constexpr uint32_t kAssemblyDotNet = 0x10000;
inline constexpr uint32_t kAssemblySideBySide = 0x20000;
inline constexpr uint32_t kAssemblyPolicy = 0x80000;

// UninstallDisposition values (the cache's IASSEMBLYCACHE_UNINSTALL_DISPOSITION).
enum AssemblyDisposition : int32_t {
  kDispositionUninstalled = 1,
  kDispositionStillInUse = 2,
  kDispositionAlreadyUninstalled = 3,
  kDispositionDeletePending = 4,
  kDispositionHasReferences = 5,
  kDispositionReferenceNotFound = 6,
};

// The install reference of every publication: this product's key name
// under the uninstall scheme, with "Orvex" as its non-canonical data. The
// strings stay owned by the caller.
FUSION_INSTALL_REFERENCE AssemblyReference(const wchar_t* productKeyName);

// Both walks: create the caches, visit every "asm9" record in record order,
// release the caches. -3 when a failure stopped the walk, else 0.
int32_t PublishAssemblies(SetupDatabase& db);
int32_t UnpublishAssemblies(SetupDatabase& db);

// The side-by-side store written by hand (systems before 6.0,
// assembly_legacy_store.cpp): an HRESULT or a Windows error.
HRESULT InstallLegacySxs(SetupDatabase& db, Record& assembly, const FUSION_INSTALL_REFERENCE& reference);
HRESULT UninstallLegacySxs(SetupDatabase& db, Record& assembly, const FUSION_INSTALL_REFERENCE& reference,
                           ULONG& disposition);

}  // namespace vel
