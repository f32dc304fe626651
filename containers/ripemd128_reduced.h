#pragma once
// The volume digest: RIPEMD-128 cut to the first of its four rounds in each of
// its two lines (16 steps per line instead of 64), with the padding and the
// final combination of the full function.
#include <cstddef>
#include <cstdint>

namespace vel {

inline constexpr size_t kVolumeDigestSize = 16;

struct VolumeDigest {
  uint32_t h[4];
  uint8_t block[64];
  uint32_t free;    // bytes still free in block (64 when empty)
  uint64_t length;  // message bytes added so far
};

void VolumeDigestInit(VolumeDigest& digest);
// Whole blocks are digested straight from data; only a partial block is copied.
void VolumeDigestAdd(VolumeDigest& digest, const uint8_t* data, size_t count);
void VolumeDigestFinish(VolumeDigest& digest, uint8_t out[kVolumeDigestSize]);

}  // namespace vel
