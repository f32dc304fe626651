#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/memory.h"

namespace vel {
namespace {

// Each block carries its size in front, so that a resize that keeps the
// contents can zero exactly the part it adds, as the Windows heap does.
constexpr size_t kHeader = alignof(std::max_align_t);

size_t& SizeOf(void* block) { return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader); }

void* Allocate(size_t size, bool zero) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  void* raw = zero ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size);
  if (!raw) return nullptr;
  void* block = static_cast<char*>(raw) + kHeader;
  SizeOf(block) = size;
  return block;
}

}  // namespace

// The C++ library's failure: the builder's programs end on it like any
// other exception that nothing catches.
void RaiseOutOfMemory() { throw std::bad_alloc(); }

void* MemAlloc(size_t size, unsigned flags) {
  void* block = Allocate(size ? size : 1, (flags & kMemZero) != 0);
  if (!block && (flags & kMemRaise)) RaiseOutOfMemory();
  return block;
}

void MemFree(void* block, unsigned) {
  if (block) std::free(static_cast<char*>(block) - kHeader);
}

int MemResize(void** slot, size_t size, unsigned flags) {
  if (size == 0) {
    MemFree(*slot);
    *slot = nullptr;
    return 1;
  }
  void* block = nullptr;
  if (*slot && (flags & kMemKeep)) {
    const size_t old = SizeOf(*slot);
    void* raw = size <= SIZE_MAX - kHeader ? std::realloc(static_cast<char*>(*slot) - kHeader, kHeader + size) : nullptr;
    if (raw) {
      block = static_cast<char*>(raw) + kHeader;
      SizeOf(block) = size;
      if ((flags & kMemZero) && size > old) std::memset(static_cast<char*>(block) + old, 0, size - old);
    }
  } else {
    MemFree(*slot);
    *slot = nullptr;
    block = Allocate(size, (flags & kMemZero) != 0);
  }
  if (!block) {
    if (flags & kMemRaise) RaiseOutOfMemory();
    return 0;
  }
  *slot = block;
  return 1;
}

}  // namespace vel
