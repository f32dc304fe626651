#pragma once
// Loading the resource container: the Windows resource of type 15 is verified,
// unwrapped ("rlzm" decompressed, "rpln" and "resz" copied) and kept as one
// heap block for the whole run. Data pointers handed out by the lookups point
// into that block. Finding the resource in a loaded module is Windows's own
// (resource_load_module.h).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/memory.h"
#include "runtime/status.h"

namespace vel {

inline constexpr uint16_t kResourceContainerType = 15;  // Windows resource type of the container
inline constexpr uint16_t kResourceContainerId = 1;      // the product's container

struct HeapBlockDeleter {
  void operator()(uint8_t* block) const { MemFree(block); }
};

// The loaded container: a "resz" block of 20 + payload-size bytes.
using ResourceContainerBlock = std::unique_ptr<uint8_t, HeapBlockDeleter>;

// Verifies and unwraps a wrapper or container held in memory.
// 11: unknown or unloadable tag ("rzip"); 13, 23: verification; 14: no memory;
// the decoder's codes for "rlzm" (13, 14, 618, 38, 31).
Status LoadResourceContainerFromMemory(const uint8_t* data, size_t size, ResourceContainerBlock* out);

}  // namespace vel

#ifdef _WIN32
#include "containers/resource_load_module.h"
#endif
