/*
 * Checks small value helpers against fixed numbers: ordering of 64-bit values given as high and
 * low 32-bit halves, GUID equality and null tests, and byte order reversal.
 */
#include "runtime/value_compare.h"

#include <gtest/gtest.h>

#include "runtime/byte_swap.h"

namespace vel {
namespace {

TEST(ValueCompareTest, HalvesCompareHighThenLow) {
  EXPECT_EQ(CompareHalves64(0, 1, 0xFFFFFFFF, 0), 1);
  EXPECT_EQ(CompareHalves64(0xFFFFFFFF, 0, 0, 1), -1);
  EXPECT_EQ(CompareHalves64(2, 7, 1, 7), 1);
  EXPECT_EQ(CompareHalves64(1, 0x80000000, 1, 0x7FFFFFFF), 1);  // unsigned halves
  EXPECT_EQ(CompareHalves64(5, 5, 5, 5), 0);
}

TEST(ValueCompareTest, Guids) {
  GUID a = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  GUID b = a;
  EXPECT_FALSE(GuidsDiffer(a, b));
  // Only the last byte changes, so a comparison that stopped short of Data4's end would miss it.
  b.Data4[7] = 9;
  EXPECT_TRUE(GuidsDiffer(a, b));
  GUID zero{};
  EXPECT_TRUE(IsNullGuid(&zero));
  // A missing GUID counts as null, just like one of all zeros.
  EXPECT_TRUE(IsNullGuid(nullptr));
  zero.Data4[7] = 1;
  EXPECT_FALSE(IsNullGuid(&zero));
}

TEST(ValueCompareTest, ByteSwaps) {
  EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
  EXPECT_EQ(ByteSwap32(0x12345678u), 0x78563412u);
  EXPECT_EQ(ByteSwap64(0x0102030405060708ull), 0x0807060504030201ull);
}

}  // namespace
}  // namespace vel
