#pragma once
// Whether a block that the resource functions of the system returned for a
// module lies inside that module's mapped image. The resource directory and
// its data entries come from the file itself, so a damaged or forged program
// can make them point anywhere; nothing is read from such a block.
#include <windows.h>

#include <cstdint>

namespace vel {

// True when [data, data + size) lies inside one section of the module: its
// virtual extent for an image (the executable, a loaded library, a module
// loaded as image resource), its raw extent for a flat data-file mapping.
// The module's own headers are bounded by the headers' extent first.
bool BlockInsideModuleImage(HMODULE module, const uint8_t* data, uint64_t size);

}  // namespace vel
