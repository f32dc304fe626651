#pragma once
// Per-thread pseudo-random numbers (names of temporary files, rollback entries,
// the log file; nothing that must be unpredictable) and in-memory scrambling of
// small secrets.
#include <cstddef>
#include <cstdint>

namespace vel {

uint32_t RandomSeed(uint64_t* out);  // fresh 64-bit seed through out; returns its folded form
// The folded form of the process seed, which record tables hash with; on
// Windows 0 before the runtime context exists.
uint32_t RandomSeedFolded();
// The process seed and the calling thread's state.
struct RandomSeedState {
  uint64_t seed = 0;
  uint32_t folded = 0;
  uint64_t threadState = 0;
};
// Replaces them with a given value, so that a program whose output must
// follow from its inputs alone draws the same numbers every time; returns
// what they were. Record tables hash with the process seed: a table made
// before must not be used until RestoreRandomSeed, one made after not after it.
RandomSeedState SetRandomSeed(uint64_t seed);
void RestoreRandomSeed(const RandomSeedState& state);
uint64_t RandomNext64();
uint32_t RandomNext32();
void Psdes(uint32_t& left, uint32_t& right);  // the pseudo-DES hash, in place

// Both work in place on whole 32-bit words: size is rounded up to a multiple of 4,
// so the buffer must hold that many bytes. Meaningful only inside one process.
void ScrambleBuffer(void* buffer, size_t size);
void UnscrambleBuffer(void* buffer, size_t size);

}  // namespace vel
