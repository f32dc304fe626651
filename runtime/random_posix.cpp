#include <sys/random.h>
#include <time.h>

#include "runtime/random.h"
#include "runtime/random_state.h"

namespace vel {
namespace {

// The process seed is drawn when first asked for, as the runtime context
// draws it when the Windows programs start.
struct ProcessSeedState {
  uint64_t seed = 0;
  uint32_t folded = 0;
  ProcessSeedState() { folded = RandomSeed(&seed); }
};

ProcessSeedState& ProcessState() {
  static ProcessSeedState state;
  return state;
}

thread_local uint64_t t_randomState = 0;

}  // namespace

RandomSlots CurrentRandomSlots() {
  ProcessSeedState& process = ProcessState();
  return {&process.seed, &process.folded, &t_randomState};
}

uint32_t RandomSeed(uint64_t* out) {
  uint64_t s = 0;
  if (getrandom(&s, sizeof(s), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(s))) {
    timespec now{}, counter{};
    clock_gettime(CLOCK_REALTIME, &now);
    clock_gettime(CLOCK_MONOTONIC, &counter);
    uint64_t time = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
    s = ((time + kSeedOffset) << 12) ^ (static_cast<uint64_t>(counter.tv_nsec) << 20) ^
        static_cast<uint64_t>(counter.tv_sec);
  }
  if (out) *out = s;
  return static_cast<uint32_t>(s >> 32) ^ static_cast<uint32_t>(s);
}

}  // namespace vel
