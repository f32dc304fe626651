#pragma once
// Where the random numbers keep their state, for the platform parts of
// random.cpp: the process seed with its folded form, and the calling thread's
// generator state. On Windows they live in the runtime context and the
// thread's context (null when there is none); on POSIX in the process and
// the thread themselves.
#include <cstdint>

namespace vel {

// Added to the clock before it is spread over the seed, and the seed of a
// requested seed of 0; any 48-bit value serves.
inline constexpr uint64_t kSeedOffset = 0x5DEECE66DA3Bull;

struct RandomSlots {
  uint64_t* seed = nullptr;
  uint32_t* folded = nullptr;  // set whenever seed is
  uint64_t* thread = nullptr;
};
RandomSlots CurrentRandomSlots();

}  // namespace vel
