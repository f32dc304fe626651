#include "runtime/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "runtime/runtime_context.h"

namespace vel {
namespace {

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

// The test values published with the pseudo-DES hash (Numerical Recipes in C,
// 2nd edition, section 7.5).
TEST_F(RandomTest, PsdesPublishedValues) {
  struct Case {
    uint32_t left, right, outLeft, outRight;
  } cases[] = {
      {1, 1, 0x604D1DCE, 0x509C0C23},
      {1, 99, 0xD97F8571, 0xA66CB41A},
      {99, 1, 0x7822309D, 0x64300984},
      {99, 99, 0xD7F376F0, 0x59BA89EB},
  };
  for (const Case& c : cases) {
    uint32_t left = c.left, right = c.right;
    Psdes(left, right);
    EXPECT_EQ(left, c.outLeft);
    EXPECT_EQ(right, c.outRight);
  }
}

TEST_F(RandomTest, NextHashesTheThreadState) {
  ThreadContext* thread = CurrentThreadContext();
  ASSERT_NE(thread, nullptr);
  thread->randomState = (1ull << 32) | 99;  // low half left, high half right
  EXPECT_EQ(RandomNext64(), (0x64300984ull << 32) | 0x7822309D);
  EXPECT_EQ(thread->randomState, (0x64300984ull << 32) | 0x7822309D);
  thread->randomState = (1ull << 32) | 1;
  EXPECT_EQ(RandomNext32(), 0x604D1DCEu ^ 0x509C0C23u);
}

TEST_F(RandomTest, UnseededStateIsSeededFirst) {
  ThreadContext* thread = CurrentThreadContext();
  ASSERT_NE(thread, nullptr);
  thread->randomState = 0;
  std::set<uint64_t> seen;
  for (int i = 0; i < 100; ++i) seen.insert(RandomNext64());
  EXPECT_NE(thread->randomState, 0u);
  EXPECT_EQ(seen.size(), 100u);
}

TEST_F(RandomTest, SeedFoldsItsHalves) {
  uint64_t seed = 0;
  uint32_t folded = RandomSeed(&seed);
  EXPECT_EQ(folded, static_cast<uint32_t>(seed >> 32) ^ static_cast<uint32_t>(seed));
  EXPECT_EQ(Runtime()->randomSeedFolded,
            static_cast<uint32_t>(Runtime()->randomSeed >> 32) ^ static_cast<uint32_t>(Runtime()->randomSeed));
  RandomSeed(nullptr);  // no output wanted
}

TEST_F(RandomTest, ScrambleRoundTrip) {
  for (size_t size : {1u, 4u, 7u, 64u, 257u}) {
    alignas(4) unsigned char original[260] = {};
    for (size_t i = 0; i < size; ++i) original[i] = static_cast<unsigned char>(i * 37 + 11);
    alignas(4) unsigned char buffer[260];
    std::memcpy(buffer, original, sizeof(buffer));
    ScrambleBuffer(buffer, size);
    size_t whole = (size + 3) / 4 * 4;  // whole words are scrambled
    EXPECT_NE(std::memcmp(buffer, original, whole), 0) << size;
    UnscrambleBuffer(buffer, size);
    EXPECT_EQ(std::memcmp(buffer, original, sizeof(buffer)), 0) << size;
  }
}

TEST_F(RandomTest, ScrambleChainsTheWords) {
  // The keystream depends only on the process seed, so two buffers that differ
  // in their first word differ in every scrambled word after it.
  uint32_t a[4] = {1, 2, 3, 4}, b[4] = {5, 2, 3, 4};
  ScrambleBuffer(a, sizeof(a));
  ScrambleBuffer(b, sizeof(b));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i] ^ b[i], 1u ^ 5u) << i;
}

}  // namespace
}  // namespace vel
