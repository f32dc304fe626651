#include "containers/fletcher32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace vel {
namespace {

uint32_t Sum(const char* text) { return Fletcher32(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

TEST(Fletcher32Test, KnownValues) {
  EXPECT_EQ(Sum("abcd"), 0x2926C6C4u);
  EXPECT_EQ(Sum("abcde"), 0x2926C6C4u);  // the odd final byte is not summed
  EXPECT_EQ(Fletcher32(nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Sum("a"), 0xFFFFFFFFu);
}

// The folded sums equal sums modulo 65535, with 0 represented as 0xFFFF
// (the sums start at 0xFFFF and never reach 0). Long inputs of 0xFF bytes
// drive both sums to their largest values between two folds.
uint32_t Reference(const std::vector<uint8_t>& data) {
  uint64_t sum1 = 0xFFFF, sum2 = 0xFFFF;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    sum1 = (sum1 + (data[i] | data[i + 1] << 8)) % 65535;
    sum2 = (sum2 + sum1) % 65535;
  }
  if (sum1 == 0) sum1 = 0xFFFF;
  if (sum2 == 0) sum2 = 0xFFFF;
  return uint32_t(sum2 << 16 | sum1);
}

TEST(Fletcher32Test, MatchesModularSumsOverManyBlocks) {
  std::mt19937 random(20261218);
  for (size_t size : {2u, 718u, 719u, 720u, 721u, 722u, 1441u, 100000u}) {
    std::vector<uint8_t> data(size);
    for (auto& b : data) b = uint8_t(random());
    EXPECT_EQ(Fletcher32(data.data(), size), Reference(data)) << size << " random bytes";
    std::vector<uint8_t> ones(size, 0xFF);
    EXPECT_EQ(Fletcher32(ones.data(), size), Reference(ones)) << size << " bytes of 0xFF";
  }
}

}  // namespace
}  // namespace vel
