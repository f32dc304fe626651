/*
 * Serves allocations from the process heap and routes the global new and delete through the same
 * functions, so that one failure policy covers both. Blocks from MemAlloc, MemResize and operator
 * new share that heap, and MemFree can release each of them.
 */
#include <windows.h>

#include <new>

#include "runtime/memory.h"

namespace vel {

void RaiseOutOfMemory() {
  RaiseException(kOutOfMemoryException, 0, 0, nullptr);
  // The exception is continuable; a handler that continues gets nothing to use.
  ExitProcess(static_cast<UINT>(-1));
}

void* MemAlloc(size_t size, unsigned flags) {
  // Size 0 asks for one byte, so null can only mean failure.
  void* block = HeapAlloc(GetProcessHeap(), (flags & kMemZero) ? HEAP_ZERO_MEMORY : 0, size ? size : 1);
  if (!block && (flags & kMemRaise)) RaiseOutOfMemory();
  return block;
}

void MemFree(void* block, unsigned) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

int MemResize(void** slot, size_t size, unsigned flags) {
  if (size == 0) {
    MemFree(*slot);
    *slot = nullptr;
    return 1;
  }
  DWORD heapFlags = (flags & kMemZero) ? HEAP_ZERO_MEMORY : 0;
  void* block = nullptr;
  if (*slot && (flags & kMemKeep)) {
    // On failure HeapReAlloc leaves the old block alone, and the slot still owns it.
    block = HeapReAlloc(GetProcessHeap(), heapFlags, *slot, size);
    if (!block) {
      if (flags & kMemRaise) RaiseOutOfMemory();
      return 0;
    }
  } else {
    // The contents are not wanted, so the old block goes first; if the allocation then fails, the
    // slot stays null and the old data is gone.
    MemFree(*slot);
    *slot = nullptr;
    block = HeapAlloc(GetProcessHeap(), heapFlags, size);
    if (!block) {
      if (flags & kMemRaise) RaiseOutOfMemory();
      return 0;
    }
  }
  *slot = block;
  return 1;
}

}  // namespace vel

// The C++ allocation of the whole program follows the same policy: the process
// heap, and the out-of-memory exception instead of std::bad_alloc.
void* operator new(size_t size) { return vel::MemAlloc(size, vel::kMemRaise); }
void* operator new[](size_t size) { return vel::MemAlloc(size, vel::kMemRaise); }
// Without kMemRaise a failure comes back as null, as the nothrow form requires.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return vel::MemAlloc(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return vel::MemAlloc(size, 0); }
void operator delete(void* block) noexcept { vel::MemFree(block); }
void operator delete[](void* block) noexcept { vel::MemFree(block); }
void operator delete(void* block, size_t) noexcept { vel::MemFree(block); }
void operator delete[](void* block, size_t) noexcept { vel::MemFree(block); }
