/*
 * Checks the growth rule for capacities, then the allocation calls built on flags: zero fill,
 * keeping contents on resize, and raising on failure. Ordinary failures are tested in process
 * through null or 0 results. The raising ones end the process, so they run as death tests, where a
 * vectored handler turns the exception into an exit code.
 */
#include "runtime/memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace vel {
namespace {

// 2^62 bytes exceed what a 64-bit process can address, so the request fails on any machine. The
// shift needs a 64-bit size_t.
constexpr size_t kImpossible = size_t{1} << 62;

TEST(MemoryTest, GrowCapacity) {
  struct Case {
    uint64_t current, needed, maximum, result;
  } cases[] = {
      {0, 1, UINT64_MAX, 8},
      {0, 8, UINT64_MAX, 8},
      {0, 9, UINT64_MAX, 16},
      {8, 9, UINT64_MAX, 16},
      {8, 8, UINT64_MAX, 8},       // already enough
      {3, 7, UINT64_MAX, 12},      // doubles from the current value
      {16, 100, 50, 50},           // capped
      {100, 50, 60, 60},           // the cap applies even without growth
      {0, 0x7FFFFFFFFFFFFFFFull, UINT64_MAX, 0x7FFFFFFFFFFFFFFFull},
      {8, 0x8000000000000001ull, UINT64_MAX, 0x8000000000000001ull},
      {8, 0x7FFFFFFFFFFFFFFEull, UINT64_MAX, 0x8000000000000000ull},
      {0xFFFFFFFF, 0x100000000ull, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  // Capacity doubles until it covers the need, so 3 goes to 6 and then 12 for a need of 7, and
  // zero starts at 8. From 8, doubling can reach 2^63 but no further without overflow, so a need
  // of 2^63 + 1 is returned as it is.
  for (const Case& c : cases) {
    EXPECT_EQ(GrowCapacity(c.current, c.needed, c.maximum), c.result) << c.current << " " << c.needed;
  }
}

TEST(MemoryTest, AllocZeroFillsOnRequest) {
  auto* block = static_cast<unsigned char*>(MemAlloc(64, kMemZero));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  MemFree(block);
  MemFree(nullptr);
  EXPECT_EQ(MemAlloc(kImpossible, 0), nullptr);
}

TEST(MemoryTest, ResizeKeepsOrDropsContents) {
  void* slot = nullptr;
  ASSERT_EQ(MemResize(&slot, 8, kMemZero | kMemKeep), 1);
  ASSERT_NE(slot, nullptr);
  std::memcpy(slot, "abcdefg", 8);
  ASSERT_EQ(MemResize(&slot, 4096, kMemZero | kMemKeep), 1);
  EXPECT_STREQ(static_cast<char*>(slot), "abcdefg");
  EXPECT_EQ(static_cast<char*>(slot)[4095], 0);  // the grown part is zero-filled
  // Without kMemKeep the old bytes are given up, so the first byte reads 0 instead of 'a'.
  ASSERT_EQ(MemResize(&slot, 16, kMemZero), 1);  // a new block
  EXPECT_EQ(static_cast<char*>(slot)[0], 0);
  // Size zero releases the block, clears the slot and counts as success.
  EXPECT_EQ(MemResize(&slot, 0, 0), 1);
  EXPECT_EQ(slot, nullptr);
}

TEST(MemoryTest, FailedResizeKeepsTheOldBlockWhenKeepingContents) {
  void* slot = nullptr;
  ASSERT_EQ(MemResize(&slot, 16, kMemKeep), 1);
  void* old = slot;
  EXPECT_EQ(MemResize(&slot, kImpossible, kMemKeep), 0);
  // The slot must still own the old block after the failure, or the caller would lose the only
  // pointer to it.
  EXPECT_EQ(slot, old);
  MemResize(&slot, 0, 0);
}

// Ends the process with a code of its own when the out-of-memory exception
// arrives continuable and without parameters.
LONG CALLBACK ExitOnOutOfMemory(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode == kOutOfMemoryException) {
    // Two exit codes separate an exception of the right shape from one with the right code but
    // flags or parameters set.
    ExitProcess(r->ExceptionFlags == 0 && r->NumberParameters == 0 ? 0x55 : 0x66);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST(MemoryDeathTest, RaisingAllocationRaisesOutOfMemory) {
  // This style runs the test program afresh for the child instead of relying on the state of a
  // process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AddVectoredExceptionHandler(1, ExitOnOutOfMemory);
        MemAlloc(kImpossible, kMemRaise);
      },
      ::testing::ExitedWithCode(0x55), "");
  EXPECT_EXIT(
      {
        AddVectoredExceptionHandler(1, ExitOnOutOfMemory);
        void* slot = nullptr;
        MemResize(&slot, kImpossible, kMemRaise);
      },
      ::testing::ExitedWithCode(0x55), "");
  // Plain new is held to the same exception as MemAlloc, because 0x55 can come only from the
  // handler.
  EXPECT_EXIT(
      {
        AddVectoredExceptionHandler(1, ExitOnOutOfMemory);
        volatile size_t size = kImpossible;
        char* volatile block = new char[size];  // kept, so the pair is not optimised away
        delete[] block;
      },
      ::testing::ExitedWithCode(0x55), "");
}

}  // namespace
}  // namespace vel
