#pragma once
// The setup's way into archives: opening one with the setup's callbacks, and
// reading the setup's own entries from the open archive.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"

namespace vel {

// Opens the archive at path in SetupState's reader, with the password,
// volume and check-progress callbacks and the integrity check chosen by /c
// (0: none; 2: every volume; otherwise the volumes that are not read-only).
// packageCode (16 bytes) and archiveSetValue are required of every volume
// when given. The path actually opened (the user may have picked another
// file) goes into opened. Traces 0x7200B (the path) or 0x7C022 "%s|%lu".
// 1359 without a reader.
DWORD OpenSetupArchive(const wchar_t* path, const uint8_t* packageCode, uint64_t archiveSetValue,
                       std::wstring& opened);

// Opens the archive and loads its database entry through a temporary file
// "%08lX.dat" (the process's random value) in the temporary folder, deleted
// again. ArchivePath names the archive actually opened. 87 without a reader.
DWORD LoadDatabaseFromArchive(const wchar_t* path, DatabasePtr& out);

// Finds the entry in the open archive (trace 0x7C023 "%016I64X|%lu" when it
// is missing) and extracts it to path (trace 0x7C005 "%s|%lu" when that
// fails; 0x74005 with the path when it worked).
DWORD ExtractSetupEntry(uint64_t id, const std::wstring& path);

// The integrity-check level of the reader for ArchiveCheck (/c): the
// reader's verification flags.
uint32_t VerifyFlagsForArchiveCheck(int32_t archiveCheck);

}  // namespace vel
