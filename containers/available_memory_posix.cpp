/*
 * Multiplies the number of available physical pages by the page size; sysconf returns -1 for a
 * value it cannot tell.
 */
#include <unistd.h>

#include "containers/available_memory.h"

namespace vel {

bool AvailablePhysicalMemory(uint64_t& bytes) {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return false;
  bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  return true;
}

}  // namespace vel
