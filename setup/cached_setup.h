#pragma once
// The cached copy of the setup program: the executable as it was before the
// archive was appended (its own signature included), cut from the running
// program into the working folder as "SetupExe.$$$"; the preparation action
// copies it into the product cache folder as "Setup.exe".
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"

namespace vel {

inline constexpr uint32_t kMinCachedStubLength = 65536;
inline constexpr uint64_t kCachedSetupItemId = 0xFFFFFFFFFFFF0001ull;

// Copies the executable part of the file whose DOS header is dosHeader (at
// least 64 bytes) to target and restores it: the saved checksum and
// certificate table entry go back into the PE header and the locator is
// cleared. 11 for a wrong locator magic or a stub shorter than 65536 bytes,
// 23 for a wrong locator checksum, 1462 for a short copy, RestoreStub's
// errors, or the file errors. The target is not deleted on failure.
DWORD CopySetupStub(const uint8_t* dosHeader, const wchar_t* executable, const std::wstring& target);

// Fresh packages only (0 otherwise): the copy of the running program, from
// the DOS header of its image, recorded as a pending copy (item id
// 0xFFFFFFFFFFFF0001, "Setup.exe"); trace 0x74026 with the path. On failure:
// trace 0x7C007 "%s|%lu", message 266, a file-installation failure reported
// without a message, the target deleted, and the error.
DWORD PrepareCachedSetup(SetupDatabase& db);

}  // namespace vel
