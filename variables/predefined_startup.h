#pragma once
// The start-up values of the predefined symbols: InitSymbols runs once, after
// the setup database is loaded and before the command line's NAME=VALUE
// assignments and the first dialog. The variables library sits below the
// setup core, so the core hands its state over in StartupSymbolFacts and
// takes the in/out fields back afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "variables/predefined_dotnet.h"

namespace vel {

struct SetupDatabase;

struct StartupSymbolFacts {
  // In: the setup state that the symbols mirror.
  bool freshPackage = false;      // a first installation (503 VlsInstalled is its negation)
  std::vector<std::wstring> unconsumedArguments;  // command-line arguments the engine did not consume
  std::wstring startFolder;       // the folder of the setup program as started
  uint32_t exitCode = 0;          // 502
  uint32_t deferredReplace = 0;   // 510 VlsFilesInUse
  uint32_t quietLevel = 0;        // 505
  int32_t rebootOption = 0;       // 506
  uint32_t rebootNeeded = 0;      // 507
  uint32_t setupMode = 0;         // 508
  int32_t installStatus = 0;      // 509
  uint32_t keepMarkedItems = 0;   // 519 VlsUpgrade
  int32_t installScope = 0;       // 523 VlsInstallLevel
  bool cancelAllowed = true;      // IsFailureFatal(0x400); false sets 511 UIAllowCancel to "0"

  // In/out.
  std::wstring sourceFolder;      // 408 SourceDir; empty: taken from the database or the start folder
  std::wstring archivePath;       // 524 VezPath; may be filled from the product state
  DotNetFacts dotNet;

  // The product state: reads the archive path recorded for the installed
  // product into archivePath when that is empty (and sets 524). Unset: the
  // step is left out.
  void (*loadArchivePath)(SetupDatabase& db, std::wstring& archivePath) = nullptr;
};

// Sets the start-up values, in this order: 421 InstallID (first installations
// only), 414 SessionID, 526 VlsPath, 529 VlsArguments, 408 SourceDir; system
// folder entries 2, 3, 0, 1, 4; resolves 102, 116, 100 and 115 once; entries
// 5 to 7; the product's archive path; the mirrored setup state (502-510, 519,
// 523, 524, 504/527/528 := "0", 511); the .NET versions; the watched target
// folder; finally every system value 0 to 35 once, for the trace log.
// Installs the library's hooks for "syspath" and the target folder first.
// Symbols the database lacks are skipped.
void InitSymbols(SetupDatabase& db, StartupSymbolFacts& facts);

// The text of 529 VlsArguments: the arguments joined by single blanks; one
// that contains a blank, a tab or any of *?&<>[]{}^=;!'"+,`~ is enclosed in
// double quotes, with its own double quotes doubled; so is an empty one ("").
std::wstring JoinArguments(const std::vector<std::wstring>& arguments);

}  // namespace vel
