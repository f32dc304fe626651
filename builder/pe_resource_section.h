#pragma once
// A new resource section put into a PE image held in memory. The section
// keeps its place and address; the discardable sections after it (the base
// relocations, debug information) and whatever follows the sections in the
// file (the symbol table) move by the change in size, with every header
// field that points at them. A certificate table at the file's end is
// dropped with its directory entry: it signed other bytes. An image without
// resources gets a new ".rsrc" section after its last one.
#include <cstdint>
#include <vector>

#include "builder/pe_resource_tree.h"
#include "runtime/status.h"

namespace vel::builder {

// items as BuildResourceSection takes them. kNotSupported when a section
// after the resources cannot move (it is not discardable, or relocations
// point into it), the resource directory does not start its section or
// shares it with another directory, or there is no room for a new section
// header; the codes of ParsePeHeaders and BuildResourceSection otherwise.
// The checksum is left as it was (see PeChecksum).
Status ReplaceResourceSection(std::vector<uint8_t>& image, const std::vector<ResourceItem>& items);

}  // namespace vel::builder
