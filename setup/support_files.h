#pragma once
// The package's support files ("Setup.ico", "Readme.txt" and, for the
// extension library, "_Setupx.dll"): a fresh package extracts them into the
// run's working folder, from where the preparation action copies them into
// the product cache folder; an installed copy finds them in that folder.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"

namespace vel {

// The run's working folder (413 PreinstallFolder, expanded).
std::wstring WorkingFolder(SetupDatabase& db);

// Where the support file stands for this run. A fresh package: the entry is
// extracted into the working folder (traces 0x7C023, 0x7C005, 0x74005 as
// the archive code writes them) and recorded as a pending copy into
// "<VelProductFolder>" (TrackPendingCopy). An installed copy: the file in the expanded and
// cleaned "<VelProductFolder>" (trace 0x72062 with the path). Either way a
// file that is not there afterwards traces 0x7C03C "%s|%lu" and its error is
// returned.
DWORD LocateSupportFile(SetupDatabase& db, uint64_t entryId, const wchar_t* fileName, std::wstring& path);

// "Setup.ico" and then "Readme.txt"; failures are only traced.
void ExtractSupportFiles(SetupDatabase& db);

// The product cache folder, where the preparation action copies the files
// recorded as pending copies.
inline constexpr const wchar_t* kProductFolderText = L"<VelProductFolder>";

}  // namespace vel
