#pragma once
// The version symbols of the installed .NET runtimes, the browser, the data
// access components and the Windows Installer, filled at start-up and again
// whenever the assembly support has looked at the system.
#include <cstdint>
#include <string>

namespace vel {

struct SetupDatabase;

// What the setup core and the assembly support know; the fields marked
// in/out are updated and belong back in the setup state afterwards.
struct DotNetFacts {
  uint64_t sideBySideVersion = 0;         // in: side-by-side assembly support version, 0 without
  uint64_t clrVersion = 0;                // in/out: the CLR version found in the registry
  uint32_t clrRelease = 0;                // in/out: the CLR release number
  uint64_t runtimeFileVersions[2] = {};   // in: the versions read from the loaded runtime files
  std::wstring runtimeFolder;             // in: the .NET runtime's system folder
  std::wstring assemblyCacheRoot;         // in: the global assembly cache root
  uint64_t browserVersion = 0;            // in/out: the browser version
  uint64_t installerVersion = 0;          // in: the Windows Installer version
};

// Sets 469 MsiWin32AssemblySupport, 470 MsiNetAssemblySupport, 471 VersionCLR,
// the .NET runtime symbols 601-645 from the registry, system folder entries 8
// and 9, 452 VersionIE, 453 VersionMDAC and 474 VersionMsi. A runtime key that
// is missing leaves its symbol unchanged.
void DetectDotNetRuntimes(SetupDatabase& db, DotNetFacts& facts);

// The codes of the version symbols: 471 for a CLR version and release, 452
// for a browser version (0 when no row matches).
int32_t ClrVersionCode(uint64_t version, uint32_t release);
int32_t BrowserVersionCode(uint64_t version);

}  // namespace vel
