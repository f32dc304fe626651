// The memory policy's resize on every platform (built for both,
// tests/runtime/native_runtime_test.sh).
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/memory.h"

namespace vel {
namespace {

TEST(PortableMemory, KeptResizeZeroesOnlyWhatItAdds) {
  // A null slot is a valid start: the first resize then allocates.
  void* slot = nullptr;
  ASSERT_EQ(MemResize(&slot, 8, kMemZero | kMemKeep), 1);
  std::memset(slot, 0xAB, 8);
  ASSERT_EQ(MemResize(&slot, 4096, kMemZero | kMemKeep), 1);
  const auto* bytes = static_cast<const unsigned char*>(slot);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
  for (size_t i = 8; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
  ASSERT_EQ(MemResize(&slot, 4, kMemKeep), 1);  // shrinking keeps the front
  EXPECT_EQ(static_cast<const unsigned char*>(slot)[3], 0xAB);
  ASSERT_EQ(MemResize(&slot, 64, kMemZero | kMemKeep), 1);
  // Bytes 4 to 7 held 0xAB before the shrink. They must read as zero now, even if the block never
  // moved.
  for (size_t i = 4; i < 64; ++i) ASSERT_EQ(static_cast<const unsigned char*>(slot)[i], 0) << i;
  // Size 0 frees the block, clears the slot and still counts as success.
  EXPECT_EQ(MemResize(&slot, 0, 0), 1);
  EXPECT_EQ(slot, nullptr);
}

TEST(PortableMemory, AFailedResizeLeavesTheBlock) {
  void* slot = MemAlloc(16, kMemZero);
  ASSERT_NE(slot, nullptr);
  void* before = slot;
  // No allocator can supply 2^62 bytes. After the failure the caller still owns the old block,
  // which is why the test frees it below.
  EXPECT_EQ(MemResize(&slot, static_cast<size_t>(1) << 62, kMemKeep), 0);
  EXPECT_EQ(slot, before);
  EXPECT_EQ(MemAlloc(static_cast<size_t>(1) << 62, 0), nullptr);
  MemFree(slot);
}

}  // namespace
}  // namespace vel
