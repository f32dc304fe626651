/*
 * Keeps pointers in one growable array and builds a list of owned strings on it. The first count_
 * slots hold the items and count_ does not exceed capacity_. Appending grows the array when it is
 * full, and inserting is an append followed by a shift. Searching halves the range, so the list
 * must already be sorted in an order that agrees with the search comparison.
 */
#include "runtime/ptr_list.h"

#include <algorithm>

#include "runtime/memory.h"

namespace vel {

namespace {
constexpr uint64_t kMaxCapacity = 0xFFFFFFFFu;
}

// The move constructor comes through here too, with the members still at their defaults.
PtrListBase& PtrListBase::operator=(PtrListBase&& other) noexcept {
  if (this != &other) {
    Free();
    items_ = std::exchange(other.items_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

void PtrListBase::SetCapacity(uint32_t capacity) {
  void* block = items_;
  MemResize(&block, static_cast<size_t>(capacity) * sizeof(void*), kMemZero | kMemKeep | kMemRaise);
  items_ = static_cast<void**>(block);
  capacity_ = capacity;
  count_ = std::min(count_, capacity);
}

void PtrListBase::Free() {
  MemFree(items_);
  items_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

void* PtrListBase::AppendRaw(void* item) {
  if (count_ == capacity_) {
    // The sum is made in 64 bits so that a full count of 0xFFFFFFFF does not wrap to 0. A full
    // list of 8 asks for 9 and gets 16.
    uint64_t grown = GrowCapacity(capacity_, static_cast<uint64_t>(count_) + 1, kMaxCapacity);
    if (grown <= count_) return nullptr;
    SetCapacity(static_cast<uint32_t>(grown));
  }
  items_[count_++] = item;
  return item;
}

// Inserting x at 1 into a, b, c first appends to get a, b, c, x, then shifts to a, b, b, c and
// writes a, x, b, c.
void* PtrListBase::InsertAtRaw(size_t index, void* item) {
  if (!AppendRaw(item)) return nullptr;
  if (index < count_ - 1) {
    std::copy_backward(items_ + index, items_ + count_ - 1, items_ + count_);
    items_[index] = item;
  }
  return item;
}

void* PtrListBase::RemoveAtRaw(size_t index) {
  if (index >= count_) return nullptr;
  void* item = items_[index];
  std::copy(items_ + index + 1, items_ + count_, items_ + index);
  items_[--count_] = nullptr;
  return item;
}

bool PtrListBase::RemoveRaw(const void* item) {
  void** found = std::find(items_, items_ + count_, item);
  if (found == items_ + count_) return false;
  RemoveAtRaw(static_cast<size_t>(found - items_));
  return true;
}

// Restores the heap below root, where a parent is not less than its children at 2 * root + 1 and 2
// * root + 2.
void PtrListBase::SiftDown(size_t root, size_t count, RawCompare compare, void* context) {
  for (size_t child; (child = 2 * root + 1) < count; root = child) {
    if (child + 1 < count && compare(items_[child], items_[child + 1], context) < 0) ++child;
    if (compare(items_[root], items_[child], context) >= 0) return;
    std::swap(items_[root], items_[child]);
  }
}

// Builds the heap from the last parent up, then repeatedly swaps the largest item behind the
// shrinking heap. With 5 items the first root is index 1.
void PtrListBase::SortRaw(RawCompare compare, void* context) {
  if (!compare || count_ < 2) return;
  for (size_t i = count_ / 2; i-- > 0;) SiftDown(i, count_, compare, context);
  for (size_t last = count_ - 1; last > 0; --last) {
    std::swap(items_[0], items_[last]);
    SiftDown(0, last, compare, context);
  }
}

ptrdiff_t PtrListBase::SearchRaw(const void* key, RawCompare compare, void* context) const {
  if (!compare || count_ == 0) return -1;
  // The bounds are signed because high becomes -1 when the key sorts before the first item.
  ptrdiff_t low = 0, high = static_cast<ptrdiff_t>(count_) - 1;
  while (low <= high) {
    ptrdiff_t probe = low + (high - low) / 2;
    int c = compare(key, items_[probe], context);
    if (c == 0) return probe;
    if (c < 0) high = probe - 1;
    else low = probe + 1;
  }
  return -1;
}

StringList::Added StringList::Append(TextView text) {
  auto* copy = static_cast<wchar_t*>(MemAlloc((text.size() + 1) * sizeof(wchar_t), kMemRaise));
  *std::copy(text.begin(), text.end(), copy) = L'\0';
  uint32_t index = items_.Count();
  if (!items_.Append(copy)) {
    MemFree(copy);
    return {nullptr, index};
  }
  return {copy, index};
}

void StringList::Free() {
  // The strings go first, since the array holds the pointers needed to free them.
  for (wchar_t* text : items_) MemFree(text);
  items_.Free();
}

}  // namespace vel
