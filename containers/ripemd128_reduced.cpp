/*
 * Computes a 16-byte digest over data that arrives in pieces of any size. VolumeDigestInit must
 * run first; VolumeDigestAdd then passes full 64-byte blocks to Compress and keeps the rest in the
 * digest's block, and VolumeDigestFinish pads, writes the result and resets the state.
 */
#include "containers/ripemd128_reduced.h"

#include <cstring>

namespace vel {
namespace {

constexpr uint8_t kLeftOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint8_t kLeftShift[16] = {11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8};
// Each index is the previous one plus 9, modulo 16: 5, 14, then 23 - 16 = 7.
constexpr uint8_t kRightOrder[16] = {5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12};
constexpr uint8_t kRightShift[16] = {8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6};
constexpr uint32_t kRightConstant = 0x50A28BE6;

// s must lie between 1 and 31, since a shift by 32 is undefined; the tables use 5 to 15.
inline uint32_t Rotl(uint32_t v, unsigned s) { return (v << s) | (v >> (32 - s)); }

void Compress(uint32_t h[4], const uint8_t* block) {
  uint32_t x[16];
  std::memcpy(x, block, 64);  // little-endian words on this machine
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  uint32_t ar = a, br = b, cr = c, dr = d;
  for (int k = 0; k < 16; ++k) {
    uint32_t t = Rotl(a + (b ^ c ^ d) + x[kLeftOrder[k]], kLeftShift[k]);
    a = d;
    d = c;
    c = b;
    b = t;
    t = Rotl(ar + ((br & dr) | (cr & ~dr)) + x[kRightOrder[k]] + kRightConstant, kRightShift[k]);
    ar = dr;
    dr = cr;
    cr = br;
    br = t;
  }
  // The new h[0] waits in t because the old h[0] is still needed for h[3].
  uint32_t t = h[1] + c + dr;
  h[1] = h[2] + d + ar;
  h[2] = h[3] + a + br;
  h[3] = h[0] + b + cr;
  h[0] = t;
}

}  // namespace

void VolumeDigestInit(VolumeDigest& digest) {
  digest.h[0] = 0x67452301;
  digest.h[1] = 0xEFCDAB89;
  digest.h[2] = 0x98BADCFE;
  digest.h[3] = 0x10325476;
  std::memset(digest.block, 0, sizeof(digest.block));
  digest.free = 64;
  digest.length = 0;
}

void VolumeDigestAdd(VolumeDigest& digest, const uint8_t* data, size_t count) {
  digest.length += count;
  // Tops up a partial block first. With 10 bytes held and 100 added, 54 complete the block and the
  // remaining 46 are buffered, leaving free at 18.
  if (digest.free < 64) {
    size_t take = count < digest.free ? count : digest.free;
    std::memcpy(digest.block + (64 - digest.free), data, take);
    digest.free -= static_cast<uint32_t>(take);
    data += take;
    count -= take;
    if (digest.free > 0) return;
    Compress(digest.h, digest.block);
    digest.free = 64;
  }
  for (; count >= 64; data += 64, count -= 64) Compress(digest.h, data);
  if (count) {
    std::memcpy(digest.block, data, count);
    digest.free = static_cast<uint32_t>(64 - count);
  }
}

void VolumeDigestFinish(VolumeDigest& digest, uint8_t out[kVolumeDigestSize]) {
  uint64_t bits = digest.length * 8;
  size_t used = 64 - digest.free;
  digest.block[used++] = 0x80;
  // The length needs the last 8 bytes. 55 pending bytes plus the 0x80 marker just fit in front of
  // it; with 56 the padding spills into a second block.
  if (used > 56) {
    std::memset(digest.block + used, 0, 64 - used);
    Compress(digest.h, digest.block);
    used = 0;
  }
  std::memset(digest.block + used, 0, 56 - used);
  std::memcpy(digest.block + 56, &bits, 8);
  Compress(digest.h, digest.block);
  std::memcpy(out, digest.h, kVolumeDigestSize);
  VolumeDigestInit(digest);
}

}  // namespace vel
