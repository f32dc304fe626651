#pragma once
// The physical memory still free on the machine, which bounds how many blocks
// the compressors work on at once (available_memory_win.cpp and
// available_memory_posix.cpp ask the system).
#include <cstdint>

namespace vel {

// False when the system does not tell.
bool AvailablePhysicalMemory(uint64_t& bytes);

}  // namespace vel
