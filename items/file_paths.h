#pragma once
// Where each file of the product goes: its folder's path (or the system
// folder for an assembly whose store is missing) joined with its localized,
// expanded target name, computed by the path-resolution action before any
// file is installed.
#include <cstdint>

#include "containers/object_store.h"

namespace vel {

// FileFlags bits.
inline constexpr uint32_t kFileShared = 0x1;
inline constexpr uint32_t kFileNeedsRestart = 0x2;
inline constexpr uint32_t kFileAppPath = 0x4;
inline constexpr uint32_t kFileNoSetAside = 0x8;
inline constexpr uint32_t kFileBackupAttempted = 0x10;
inline constexpr uint32_t kFileInstallCommand = 0x20;
inline constexpr uint32_t kFileTemporary = 0x40;
inline constexpr uint32_t kFileExternal = 0x80;
inline constexpr uint32_t kFileMakeLocal = 0x100;
inline constexpr uint32_t kFileLocalMade = 0x200;
inline constexpr uint32_t kFileDotNetAssembly = 0x300000;
inline constexpr uint32_t kFileDotNet64 = 0x200000;
inline constexpr uint32_t kFileSideBySide = 0xC00000;
inline constexpr uint32_t kFileSideBySide64 = 0x800000;
inline constexpr uint32_t kFileNeedsDotNetCache = 0x1000000;
inline constexpr uint32_t kFileNeedsSideBySide = 0x2000000;

// The file's folder record (FolderRef), or null when it names none.
Record* FolderOfFile(const SetupDatabase& db, const Record& file);

// Sets TargetPath (an installed file keeps its path). False, traced 0x7C02A
// "%s|%I64X" (AuthoredName, FolderRef), when the folder record is missing:
// the path-resolution action then fails. False too, with trace 0x7C0F4
// "%s|%s" (AuthoredName, path), when the path (a stored one included) is not
// IsAbsoluteVolumePath or the expanded TargetName is not IsPlainFileName.
bool ResolveFilePath(SetupDatabase& db, Record& file);

}  // namespace vel
