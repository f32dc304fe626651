/*
 * Supplies the generator's state slots from the runtime and thread contexts, and makes fresh seeds
 * by mixing clocks, the thread id and memory figures. RandomSeed uses no slots, so RuntimeInit can
 * call it while it is still filling the context.
 */
#include <windows.h>

#include "runtime/byte_swap.h"
#include "runtime/random.h"
#include "runtime/random_state.h"
#include "runtime/runtime_context.h"

namespace vel {

RandomSlots CurrentRandomSlots() {
  RandomSlots slots;
  if (RuntimeContext* context = Runtime()) {
    slots.seed = &context->randomSeed;
    slots.folded = &context->randomSeedFolded;
  }
  if (ThreadContext* thread = CurrentThreadContext()) slots.thread = &thread->randomState;
  return slots;
}

uint32_t RandomSeed(uint64_t* out) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof(memory);
  GlobalMemoryStatus(&memory);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  uint64_t time = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;

  uint64_t s = ((time + kSeedOffset) << 12) ^ static_cast<uint64_t>(counter.QuadPart);
  uint32_t low = static_cast<uint32_t>(s) ^ GetCurrentThreadId();
  // The byte swap puts the fastest-changing byte of the tick count on top: 0x00012345 becomes
  // 0x45230100.
  uint32_t high = static_cast<uint32_t>(s >> 32) ^ ByteSwap32(GetTickCount());
  s = (static_cast<uint64_t>(high) << 32) | low;
  // On x64 the whole status block is seven 64-bit words.
  const auto* words = reinterpret_cast<const uint64_t*>(&memory);
  // The loop below reads 7 * 8 = 56 bytes, so the block must have exactly that size.
  static_assert(sizeof(MEMORYSTATUS) == 56);
  for (int i = 0; i < 7; ++i) s ^= words[i];
  if (out) *out = s;
  return static_cast<uint32_t>(s >> 32) ^ static_cast<uint32_t>(s);
}

}  // namespace vel
