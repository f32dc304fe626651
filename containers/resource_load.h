#pragma once
// Loading the resource container: the Windows resource of type 15 is verified,
// unwrapped ("rlzm" decompressed, "rpln" and "resz" copied) and kept as one
// heap block for the whole run. Data pointers handed out by the lookups point
// into that block.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/memory.h"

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
DWORD LoadResourceContainerFromMemory(const uint8_t* data, size_t size, ResourceContainerBlock* out);

// Finds the type 15 resource with this id in module (null: the executable;
// kAllResourceModules: every registered module) and loads it. 1814 when absent.
DWORD LoadResourceContainer(HMODULE module, uint16_t id, ResourceContainerBlock* out);

}  // namespace vel
