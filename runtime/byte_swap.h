#pragma once
// Byte order reversal of 16, 32 and 64-bit values.
#include <cstdint>

namespace vel {

constexpr uint16_t ByteSwap16(uint16_t v) { return __builtin_bswap16(v); }
constexpr uint32_t ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace vel
