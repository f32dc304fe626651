#pragma once
// PtrList: the growable list of pointers behind every record list. It does not
// own what its items point to; destroying or freeing it frees only its array.
// Capacity starts at 8 and doubles (GrowCapacity), never above 0xFFFFFFFF.
// StringList: a PtrList of heap strings that it owns.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/text_view.h"

namespace vel {

// The untyped list; PtrList<T> is its typed face.
class PtrListBase {
 public:
  using RawCompare = int (*)(const void* a, const void* b, void* context);

  PtrListBase() = default;
  ~PtrListBase() { Free(); }
  PtrListBase(PtrListBase&& other) noexcept { *this = std::move(other); }
  PtrListBase& operator=(PtrListBase&& other) noexcept;
  PtrListBase(const PtrListBase&) = delete;
  PtrListBase& operator=(const PtrListBase&) = delete;

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  bool Empty() const { return count_ == 0; }
  // Shrinking below the count drops the items beyond it; 0 frees the array.
  void SetCapacity(uint32_t capacity);
  // Frees the array; capacity and count become 0.
  void Free();

 protected:
  void* AppendRaw(void* item);  // the item, or null when the list cannot grow
  void* GetRaw(size_t index) const { return index < count_ ? items_[index] : nullptr; }
  void* RemoveAtRaw(size_t index);
  void* InsertAtRaw(size_t index, void* item);  // the item, or null when the list cannot grow
  bool RemoveRaw(const void* item);
  // Heap sort; the order of equal items is not kept.
  void SortRaw(RawCompare compare, void* context);
  // compare(key, item); returns the index of a matching item or -1.
  ptrdiff_t SearchRaw(const void* key, RawCompare compare, void* context) const;
  void* const* Items() const { return items_; }

 private:
  void SiftDown(size_t root, size_t count, RawCompare compare, void* context);

  void** items_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
};

template <class T>
class PtrList : public PtrListBase {
 public:
  // Returns item, or null when the list cannot grow.
  T* Append(T* item) { return static_cast<T*>(AppendRaw(const_cast<void*>(static_cast<const void*>(item)))); }
  void AppendAll(const PtrList& other) {
    for (T* item : other) Append(item);
  }
  // Null when index is out of range.
  T* Get(size_t index) const { return static_cast<T*>(GetRaw(index)); }
  // Later items move up; an index beyond the end appends. Returns item, or
  // null when the list cannot grow.
  T* InsertAt(size_t index, T* item) {
    return static_cast<T*>(InsertAtRaw(index, const_cast<void*>(static_cast<const void*>(item))));
  }
  // Later items move down; returns the removed item, or null when out of range.
  T* RemoveAt(size_t index) { return static_cast<T*>(RemoveAtRaw(index)); }
  // Removes the first item equal to item; false when there is none.
  bool Remove(const T* item) { return RemoveRaw(item); }

  // compare(const T* a, const T* b) returns negative, zero or positive.
  template <class Compare>
  void Sort(Compare compare) {
    SortRaw(
        [](const void* a, const void* b, void* context) {
          return (*static_cast<Compare*>(context))(static_cast<const T*>(a), static_cast<const T*>(b));
        },
        &compare);
  }
  // compare(const Key& key, const T* item); the index of a match, or -1.
  template <class Key, class Compare>
  ptrdiff_t BinarySearch(const Key& key, Compare compare) const {
    struct Bound {
      const Key* key;
      Compare* compare;
    } bound{&key, &compare};
    return SearchRaw(
        &bound,
        [](const void* k, const void* item, void*) {
          auto* b = static_cast<const Bound*>(k);
          return (*b->compare)(*b->key, static_cast<const T*>(item));
        },
        nullptr);
  }

  T* const* begin() const { return reinterpret_cast<T* const*>(Items()); }
  T* const* end() const { return begin() + Count(); }
};

// Owns its strings: every append stores a heap copy (an empty text too, so an
// item is never null), and freeing the list frees them all.
class StringList {
 public:
  struct Added {
    const wchar_t* text;  // the stored copy; null when the list cannot grow
    uint32_t index;
  };

  StringList() = default;
  ~StringList() { Free(); }
  StringList(StringList&&) noexcept = default;
  StringList& operator=(StringList&& other) noexcept {
    Free();
    items_ = std::move(other.items_);
    return *this;
  }

  // A range is passed as TextView(first, end - first).
  Added Append(TextView text);
  const wchar_t* Get(size_t index) const { return items_.Get(index); }
  uint32_t Count() const { return items_.Count(); }
  void Free();

  template <class Compare>
  void Sort(Compare compare) {
    items_.Sort(compare);
  }
  template <class Key, class Compare>
  ptrdiff_t BinarySearch(const Key& key, Compare compare) const {
    return items_.BinarySearch(key, compare);
  }
  wchar_t* const* begin() const { return items_.begin(); }
  wchar_t* const* end() const { return items_.end(); }

 private:
  PtrList<wchar_t> items_;
};

}  // namespace vel
