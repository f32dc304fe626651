#pragma once
// All memory comes from the process heap under one failure policy: an
// allocation that may not fail raises the structured exception 0xEBAD0004
// (on POSIX, where the C library's heap serves, std::bad_alloc).
#include <cstddef>
#include <cstdint>

namespace vel {

constexpr unsigned long kOutOfMemoryException = 0xEBAD0004;

enum MemFlags : unsigned {
  kMemZero = 1u << 0,   // fill with zeros
  kMemKeep = 1u << 1,   // MemResize: keep the contents
  kMemRaise = 1u << 2,  // raise 0xEBAD0004 instead of returning null
};

void* MemAlloc(size_t size, unsigned flags);
void MemFree(void* block, unsigned flags = 0);
// slot holds a block or null. Size 0 frees and nulls the slot. Returns 1 on success.
int MemResize(void** slot, size_t size, unsigned flags);
// Capacity policy of every growable array: from current (8 when 0), doubling.
uint64_t GrowCapacity(uint64_t current, uint64_t needed, uint64_t maximum);

[[noreturn]] void RaiseOutOfMemory();

}  // namespace vel
