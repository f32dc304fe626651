#pragma once
// Localized data of the run's container (installed with SetRunResources):
// dialog templates, control tables, fonts, RTF texts and raw files, looked up
// in the run's language with both fallbacks.
#include <windows.h>

#include <cstdint>

namespace vel {

// The data of (type, id); size and module (the executable's module handle)
// receive their values on success. On failure null, and code 0x70033
// "%p|%p|0x%04X|%p|%lu" (type, id, language, container, error) is traced.
const uint8_t* LoadLocalizedData(uint16_t type, uint16_t id, uint32_t* size, HMODULE* module);

// Writes the raw-data entry (type 10) with this id to a new file at path. The
// lookup error when the entry is missing, 1814 when its data block is
// unusable, otherwise the first error of creating, writing and closing.
DWORD ExtractResourceFile(uint16_t id, const wchar_t* path);

}  // namespace vel
