#pragma once
// Building resource containers for the tests: through the writer, or byte by
// byte in exactly the order given (unsorted tables, empty types, duplicate
// records: shapes the writer never produces).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "containers/resource_layout.h"
#include "containers/resource_writer.h"

namespace vel::test {

struct Item {
  uint16_t type;
  uint16_t id;
  uint16_t language;
  std::string data;
};

inline std::vector<uint8_t> WrittenContainer(std::initializer_list<Item> items) {
  ResourceContainerWriter writer;
  for (const Item& item : items)
    writer.Add(item.type, item.id, item.language, reinterpret_cast<const uint8_t*>(item.data.data()),
               item.data.size());
  std::vector<uint8_t> container;
  writer.Build(&container);
  return container;
}

struct RawType {
  uint16_t type;
  std::vector<Item> entries;  // the item's type field is ignored
};

// Lays out the types and entries as given, data blocks packed, and seals it.
inline std::vector<uint8_t> RawContainer(const std::vector<RawType>& types) {
  namespace L = resource_layout;
  size_t entryCount = 0;
  for (const RawType& t : types) entryCount += t.entries.size();
  std::vector<uint8_t> body(types.size() * L::kTypeRecordSize + entryCount * L::kEntryRecordSize);
  size_t entry = types.size() * L::kTypeRecordSize;
  for (size_t i = 0; i < types.size(); ++i) {
    L::Put(body.data() + i * L::kTypeRecordSize, L::kTypeRecordType, types[i].type);
    L::Put(body.data() + i * L::kTypeRecordSize, L::kTypeRecordEntryCount, uint32_t(types[i].entries.size()));
    for (const Item& item : types[i].entries) {
      const size_t offset = body.size();
      body.resize(offset + L::kDataPrefixSize + item.data.size());
      L::Put(body.data() + offset, L::kDataSize, uint32_t(item.data.size()));
      std::copy(item.data.begin(), item.data.end(), body.begin() + offset + L::kDataPrefixSize);
      L::Put(body.data() + entry, L::kEntryId, item.id);
      L::Put(body.data() + entry, L::kEntryLanguage, item.language);
      L::Put(body.data() + entry, L::kEntryDataOffset, uint32_t(offset));
      entry += L::kEntryRecordSize;
    }
  }
  std::vector<uint8_t> container(L::kContainerHeaderSize + body.size());
  L::Put(container.data(), L::kTag, L::kTagContainer);
  L::Put(container.data(), L::kHeaderSize, L::kContainerHeaderSize);
  L::Put(container.data(), L::kTypeCount, uint32_t(types.size()));
  std::copy(body.begin(), body.end(), container.begin() + L::kContainerHeaderSize);
  SealWrapper(container.data(), container.size());
  return container;
}

// A string entry's bytes: the UTF-8 text and its NUL.
inline std::string Text(const char* utf8) { return std::string(utf8) + '\0'; }

// Reads of a block placed here end exactly at an inaccessible page: a single
// byte read past the end faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(const uint8_t* data, size_t size) : size_(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t dataPages = (size + page - 1) / page;
    total_ = (dataPages + 1) * page;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + dataPages * page - size;
    if (size) std::copy(data, data + size, data_);
  }
  explicit GuardedBytes(const std::vector<uint8_t>& bytes) : GuardedBytes(bytes.data(), bytes.size()) {}
  ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t total_ = 0;
};

}  // namespace vel::test
