/*
 * Picks array capacities by doubling, capped at a maximum.
 */
#include "runtime/memory.h"

namespace vel {

uint64_t GrowCapacity(uint64_t current, uint64_t needed, uint64_t maximum) {
  uint64_t capacity = current;
  if (current < needed) {
    // Doubling towards a need this large could wrap to zero and loop forever.
    if (needed >= 0x7FFFFFFFFFFFFFFFull) {
      capacity = needed;
    } else {
      capacity = current ? current : 8;
      while (capacity < needed) capacity *= 2;
    }
  }
  return capacity > maximum ? maximum : capacity;
}

}  // namespace vel
