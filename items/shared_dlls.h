#pragma once
// The system-wide reference counts of shared files: one value per file path
// under HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs, counting
// the products that installed the file. Only files with FileFlags bit 0.
#include <windows.h>

#include <cstdint>

#include "containers/object_store.h"

namespace vel {

inline constexpr wchar_t kSharedDllsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The count of the value named path in the open key: REG_DWORD, a decimal
// REG_SZ or REG_EXPAND_SZ, or REG_DWORD_BIG_ENDIAN; 0 for anything else.
uint32_t ReadSharedCount(HKEY key, const wchar_t* path);

// Creates the key when needed and writes count + 1 as REG_DWORD; in repair
// mode (4) a count that is not 0 stays. Returns the new count; 0 when the
// file is not shared or the key cannot be opened.
uint32_t SharedDllIncrement(Record& file);
// When the file is shared and the key opens: with InstallState above 0 the
// count less one is written, or the value deleted when the count was 1 or
// less. Returns the count left (0 when the file is not shared or the key
// cannot be opened).
uint32_t SharedDllDecrement(Record& file);

// The count of the file's path (0 when it is not shared or there is none).
uint32_t SharedDllCount(const Record& file);

}  // namespace vel
