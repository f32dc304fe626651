/*
 * Computes the checksum from two running sums that start at 0xFFFF, so empty input gives
 * 0xFFFFFFFF.
 */
#include "containers/fletcher32.h"

namespace vel {

uint32_t Fletcher32(const uint8_t* data, size_t size) {
  // 360 words keep both 32-bit sums from overflowing between two folds.
  constexpr size_t kBlockWords = 360;
  uint32_t sum1 = 0xFFFF;
  uint32_t sum2 = 0xFFFF;
  size_t words = size / 2;
  while (words > 0) {
    size_t block = words < kBlockWords ? words : kBlockWords;
    words -= block;
    for (; block > 0; --block, data += 2) {
      sum1 += uint32_t(data[0]) | uint32_t(data[1]) << 8;
      sum2 += sum1;
    }
    sum1 = (sum1 & 0xFFFF) + (sum1 >> 16);
    sum2 = (sum2 & 0xFFFF) + (sum2 >> 16);
  }
  // One fold can leave a carry: 0x1FFFF becomes 0x10000, and only this second fold brings it to 1,
  // within 16 bits.
  sum1 = (sum1 & 0xFFFF) + (sum1 >> 16);
  sum2 = (sum2 & 0xFFFF) + (sum2 >> 16);
  return (sum2 << 16) | sum1;
}

}  // namespace vel
