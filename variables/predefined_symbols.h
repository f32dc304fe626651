/*
 * Names the numbers by which code addresses rows of the predefined symbol table, so that calls
 * such as SetSymbolValue and ExpandedSymbol need no bare numbers. Each number must agree with its
 * table row: changing one here makes the callers read or write another symbol.
 */
#pragma once
// The predefined symbols as the engine addresses them: the numbers of the
// rows of the table (containers/predefined_symbol_table.h) that the start-up
// code and its callers act on.
#include <cstdint>

#include "containers/predefined_symbol_table.h"

namespace vel {

// The numbers the start-up code and its callers address.
namespace predefined {
inline constexpr uint32_t kCommonFilesFolder = 100;
inline constexpr uint32_t kProgramFilesFolder = 102;
inline constexpr uint32_t kCommonFiles64Folder = 115;
inline constexpr uint32_t kProgramFiles64Folder = 116;
inline constexpr uint32_t kCommonFilesXFolder = 119;
inline constexpr uint32_t kProgramFilesXFolder = 120;
// Read before it is written: StoreSourceFolder keeps the database's value unless a folder was
// given, the package is fresh or the value is empty.
inline constexpr uint32_t kSourceDir = 408;
inline constexpr uint32_t kSessionId = 414;
inline constexpr uint32_t kVelFolder = 418;
inline constexpr uint32_t kInstallId = 421;
// Its text is the name of another symbol and not a path; WatchTargetFolder looks that name up.
inline constexpr uint32_t kPrimaryFolder = 426;
// This and the next two are rewritten at each volume update, which replaces values set elsewhere.
inline constexpr uint32_t kPrimaryVolumePath = 427;
inline constexpr uint32_t kPrimaryVolumeSpaceAvailable = 428;
inline constexpr uint32_t kPrimaryVolumeSpaceRemaining = 429;
inline constexpr uint32_t kVersionIe = 452;
inline constexpr uint32_t kVersionMdac = 453;
// An input: the version symbol 453 is computed from this text.
inline constexpr uint32_t kRegMdacVersion = 455;
inline constexpr uint32_t kMsiWin32AssemblySupport = 469;
inline constexpr uint32_t kMsiNetAssemblySupport = 470;
inline constexpr uint32_t kVersionClr = 471;
inline constexpr uint32_t kVersionMsi = 474;
inline constexpr uint32_t kRegIeVersion = 475;
inline constexpr uint32_t kRegClr3Version = 476;
inline constexpr uint32_t kRegClr2Version = 487;
inline constexpr uint32_t kRegClr35Version = 488;
inline constexpr uint32_t kRegClr4Version = 492;
// Once large enough, this number outranks the version texts when the code for 471 is chosen.
inline constexpr uint32_t kRegClr4Release = 499;
inline constexpr uint32_t kVlsExitCode = 502;
inline constexpr uint32_t kVlsInstalled = 503;
inline constexpr uint32_t kVlsProgress = 504;
inline constexpr uint32_t kVlsQuiet = 505;
inline constexpr uint32_t kVlsRebootMode = 506;
inline constexpr uint32_t kVlsRebootRequired = 507;
inline constexpr uint32_t kVlsRunMode = 508;
inline constexpr uint32_t kVlsStatus = 509;
inline constexpr uint32_t kVlsFilesInUse = 510;
// Start-up writes "0" here when cancelling is not allowed and otherwise leaves the symbol
// untouched.
inline constexpr uint32_t kUiAllowCancel = 511;
inline constexpr uint32_t kVlsUpgrade = 519;
inline constexpr uint32_t kVlsInstallLevel = 523;
inline constexpr uint32_t kVezPath = 524;
inline constexpr uint32_t kVlsPath = 526;
inline constexpr uint32_t kVlsProgressRange = 527;
inline constexpr uint32_t kVlsProgressPos = 528;
inline constexpr uint32_t kVlsArguments = 529;
// Tried first when the CLR version is read, ahead of the lower-numbered registry symbols.
inline constexpr uint32_t kRegClr5Host = 600;
}  // namespace predefined

}  // namespace vel
