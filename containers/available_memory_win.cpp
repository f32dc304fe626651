/*
 * Asks GlobalMemoryStatusEx for the available physical bytes; the call needs dwLength set
 * beforehand.
 */
#include <windows.h>

#include "containers/available_memory.h"

namespace vel {

bool AvailablePhysicalMemory(uint64_t& bytes) {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  if (!GlobalMemoryStatusEx(&memory)) return false;
  bytes = memory.ullAvailPhys;
  return true;
}

}  // namespace vel
