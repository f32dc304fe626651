#pragma once
// Comparisons of values that Windows hands out in pieces: 64-bit numbers as
// (low, high) halves, and GUIDs.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace vel {

// Compares the high halves, then the low halves: 1, -1 or 0.
constexpr int CompareHalves64(uint32_t lowA, uint32_t highA, uint32_t lowB, uint32_t highB) {
  if (highA != highB) return highA > highB ? 1 : -1;
  if (lowA != lowB) return lowA > lowB ? 1 : -1;
  return 0;
}

// All 16 bytes are compared.
inline bool GuidsDiffer(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) != 0; }

// True for a null pointer or when all four 32-bit words are zero.
inline bool IsNullGuid(const GUID* guid) {
  if (!guid) return true;
  uint32_t words[4];
  std::memcpy(words, guid, sizeof(words));
  return (words[0] | words[1] | words[2] | words[3]) == 0;
}

}  // namespace vel
