#include <sched.h>

#include <cstdlib>
#include <cstring>

#include "runtime/ordered_work.h"

namespace vel {

uint32_t ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<uint32_t>(count);
  }
  return 1;
}

// The same rules as the Windows form: at most 15 characters, a number from 1 to 256.
bool ForcedThreads(uint32_t& threads) {
  const char* text = std::getenv("VEL_THREADS");
  if (!text) return false;
  size_t length = std::strlen(text);
  if (length == 0 || length >= 16) return false;
  unsigned long value = std::strtoul(text, nullptr, 10);
  if (value == 0 || value > 256) return false;
  threads = static_cast<uint32_t>(value);
  return true;
}

}  // namespace vel
