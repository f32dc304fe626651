#pragma once
// The operating-system version block of the runtime context, its corrections,
// and the Windows edition code.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// Fills the block once per process (GetVersionExW, the EX size first); takes
// the service pack number from the CSD text when the system reports none.
// 13 when the runtime context does not exist.
DWORD QueryOsVersion();

// Corrects the block from the system folder's kernel32.dll and from the
// registry's CurrentVersion key. Always 0.
DWORD RefreshOsVersion();

// The version as major << 48 | minor << 32 | build << 16.
uint64_t PackedOsVersion(const OSVERSIONINFOEXW& block);

// Step of RefreshOsVersion: a library version above the block's takes its place.
void CorrectOsVersionFromLibrary(OSVERSIONINFOEXW& block, uint64_t libraryVersion);
// Steps of RefreshOsVersion: the "CurrentVersion" and "CSDVersion" values of
// the CurrentVersion key (absent when they cannot be read).
void CorrectOsVersionFromRegistry(OSVERSIONINFOEXW& block, const std::optional<std::wstring>& currentVersion,
                                  const std::optional<std::wstring>& csdVersion);

// The edition code: GetProductInfo's product type when the system has it,
// otherwise derived from the block (EditionCodeFromBlock).
uint32_t OsEditionCode();

// The edition code without GetProductInfo. readProductType supplies the
// ProductOptions "ProductType" value and is called only when the block does
// not report a product type; that case also sets the block's product type.
uint32_t EditionCodeFromBlock(OSVERSIONINFOEXW& block, std::wstring (*readProductType)());

// Server Core editions (12, 13, 14, 29).
bool IsServerCoreEdition(uint32_t editionCode);

}  // namespace vel
