/*
 * Draws pseudo-random numbers from a per-thread 64-bit state and scrambles buffers with a key
 * stream started from the folded process seed. Both kinds of state are reached through
 * CurrentRandomSlots, whose pointers may be null. Unscrambling needs the same process seed as
 * scrambling did, so SetRandomSeed must not change it between the two calls.
 */
#include "runtime/random.h"

#include "runtime/random_state.h"

namespace vel {
namespace {

// L'Ecuyer's combined multiplicative congruential generator.
class KeyStream {
 public:
  explicit KeyStream(uint32_t seed) : s1_(seed), s2_(~seed) {}
  uint32_t Next() {
    // The product needs 64 bits before the remainder brings it back into 32.
    s1_ = static_cast<uint32_t>((40014ull * s1_) % 2147483563ull);
    s2_ = static_cast<uint32_t>((40692ull * s2_) % 2147483399ull);
    return s1_ - s2_;
  }

 private:
  uint32_t s1_, s2_;
};

uint32_t ProcessSeed() {
  const RandomSlots slots = CurrentRandomSlots();
  return slots.folded ? *slots.folded : 0;
}

}  // namespace

uint32_t RandomSeedFolded() { return ProcessSeed(); }

RandomSeedState SetRandomSeed(uint64_t seed) {
  // A thread state of 0 means not yet seeded, so storing 0 would make RandomNext64 draw a fresh
  // seed.
  if (seed == 0) seed = kSeedOffset;
  RandomSeedState previous;
  const RandomSlots slots = CurrentRandomSlots();
  if (slots.seed) previous = {*slots.seed, *slots.folded, 0};
  if (slots.thread) previous.threadState = *slots.thread;
  // The folded form is the XOR of the two halves: 0x0000000100000003 gives 1 ^ 3 = 2.
  RestoreRandomSeed({seed, static_cast<uint32_t>(seed >> 32) ^ static_cast<uint32_t>(seed), seed});
  return previous;
}

void RestoreRandomSeed(const RandomSeedState& state) {
  const RandomSlots slots = CurrentRandomSlots();
  if (slots.seed) {
    *slots.seed = state.seed;
    *slots.folded = state.folded;
  }
  if (slots.thread) *slots.thread = state.threadState;
}

// Each of the four rounds moves right into left and XORs the old left with a value computed from
// right alone, so different inputs give different outputs.
void Psdes(uint32_t& left, uint32_t& right) {
  static constexpr uint32_t c1[4] = {0xBAA96887u, 0x1E17D32Cu, 0x03BCDC3Cu, 0x0F33D1B2u};
  static constexpr uint32_t c2[4] = {0x4B0F3B58u, 0xE874F0C3u, 0x6955C5A6u, 0x55A7CA46u};
  for (int i = 0; i < 4; ++i) {
    uint32_t swap = right;
    uint32_t ia = swap ^ c1[i];
    uint32_t lo = ia & 0xFFFFu;
    uint32_t hi = ia >> 16;
    uint32_t ib = lo * lo + ~(hi * hi);
    // Swaps the 16-bit halves: 0x12345678 becomes 0x56781234.
    ia = (ib >> 16) | ((ib & 0xFFFFu) << 16);
    right = left ^ ((ia ^ c2[i]) + lo * hi);
    left = swap;
  }
}

uint64_t RandomNext64() {
  uint64_t* thread = CurrentRandomSlots().thread;
  // Without a thread slot the state lasts for this call, which therefore seeds itself anew.
  uint64_t local = 0;
  uint64_t& state = thread ? *thread : local;
  if (state == 0) RandomSeed(&state);
  uint32_t left = static_cast<uint32_t>(state);
  uint32_t right = static_cast<uint32_t>(state >> 32);
  Psdes(left, right);
  state = (static_cast<uint64_t>(right) << 32) | left;
  return state;
}

uint32_t RandomNext32() {
  uint64_t v = RandomNext64();
  return static_cast<uint32_t>(v >> 32) ^ static_cast<uint32_t>(v);
}

void ScrambleBuffer(void* buffer, size_t size) {
  auto* words = static_cast<uint32_t*>(buffer);
  KeyStream keys(ProcessSeed());
  uint32_t c = 0;
  for (size_t i = 0, n = (size + 3) / 4; i < n; ++i) {
    // Each stored word also feeds the next one, so equal input words do not depend on the key
    // alone.
    c = c ^ keys.Next() ^ words[i];
    words[i] = c;
  }
}

void UnscrambleBuffer(void* buffer, size_t size) {
  auto* words = static_cast<uint32_t*>(buffer);
  KeyStream keys(ProcessSeed());
  uint32_t previous = 0;
  for (size_t i = 0, n = (size + 3) / 4; i < n; ++i) {
    // The scrambled word is saved before it is overwritten, because the next word is decoded with
    // it.
    uint32_t stored = words[i];
    words[i] = keys.Next() ^ stored ^ previous;
    previous = stored;
  }
}

}  // namespace vel
