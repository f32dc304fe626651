#pragma once
// The assembly caches: IAssemblyCache of "sxs.dll" for side-by-side
// assemblies and of "fusion.dll" of the newest installed .NET runtime for
// .NET assemblies. LoadAssemblyCaches binds both libraries (again) from
// scratch; what it found stays loaded until the next load or the end of the
// process. A cache whose CreateAssemblyCache is missing is "not available":
// the files of its assemblies then fall back to the system folder when their
// paths are resolved, and the publishing actions skip its records.
#include <windows.h>
#include <fusion.h>

#include <cstdint>
#include <string>

#include "runtime/handles.h"
#include "variables/predefined_dotnet.h"

namespace vel {

using CreateAssemblyCacheFn = HRESULT(WINAPI*)(IAssemblyCache** cache, DWORD reserved);
using GetCachePathFn = HRESULT(WINAPI*)(ASM_CACHE_FLAGS flags, wchar_t* path, DWORD* length);

enum class AssemblyKind { kDotNet, kSideBySide };

// What one load found (process-wide).
struct AssemblyCacheState {
  UniqueLibrary sideBySide;                    // "sxs.dll"
  CreateAssemblyCacheFn sideBySideCreate = nullptr;
  uint64_t sideBySideVersion = 0;
  UniqueLibrary runtimeShim;                   // "mscoree.dll"
  uint64_t runtimeShimVersion = 0;
  UniqueLibrary fusion;                        // "fusion.dll" of the runtime
  CreateAssemblyCacheFn fusionCreate = nullptr;
  GetCachePathFn getCachePath = nullptr;
  uint64_t fusionVersion = 0;
  std::wstring runtimeFolder;                  // the runtime's system folder
  std::wstring runtimeVersion;                 // its version text ("v4.0.30319")
  std::wstring cacheRoot;                      // the global assembly cache's root folder
  // Before Windows 6.0 the side-by-side store is written by hand.
  bool handWrittenStore = false;
};

// Releases what the last load found, then binds both caches and updates the
// .NET information record (AssemblyDotNetFacts). Never fails: a missing
// library, function or runtime only leaves its cache unavailable.
void LoadAssemblyCaches();
// Frees the libraries and clears the state (shut-down).
void ReleaseAssemblyCaches();

const AssemblyCacheState& AssemblyCaches();
bool AssemblyCacheAvailable();     // the .NET cache
bool SideBySideStoreAvailable();   // the side-by-side store
CreateAssemblyCacheFn AssemblyCacheFactory(AssemblyKind kind);

// The .NET information record of the setup state: the start-up symbols and
// the publishing actions hand it to DetectDotNetRuntimes. LoadAssemblyCaches
// fills its "in" fields from what it found.
DotNetFacts& AssemblyDotNetFacts();

// Tests: a loader that fills the state instead of the system's libraries
// (null: the system's again).
void SetAssemblyCacheLoader(void (*loader)(AssemblyCacheState& state));

// The .NET part of a load (assembly_dotnet.cpp): the runtime host or the
// legacy shim, then fusion.dll with its functions and the cache root.
void LoadDotNetCache(AssemblyCacheState& state);

}  // namespace vel
