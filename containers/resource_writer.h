#pragma once
// Writing the resource container: entries are collected by (type, id,
// language), laid out as a "resz" container and optionally wrapped as "rlzm"
// (raw LZMA1, property byte 0x5D, 16 MiB dictionary) or "rpln".
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include "runtime/status.h"

namespace vel {

class ResourceContainerWriter {
 public:
  // 183 when the (type, id, language) entry exists already; 223 when the data
  // exceeds what a u32 size can describe.
  Status Add(uint16_t type, uint16_t id, uint16_t language, const uint8_t* data, size_t size);
  // A string entry (type 6): the text as UTF-8 with its terminating NUL.
  Status AddString(uint16_t id, uint16_t language, std::wstring_view text);
  Status AddUtf8String(uint16_t id, uint16_t language, std::u8string_view text);
  // Adds every entry of a loaded container that is not present yet (a product
  // container takes the built-in strings it does not override this way).
  // 13 when the container's tables or data lie outside its payload.
  Status AddMissingFrom(const uint8_t* container);

  // The "resz" container: types ascending, entries by id and language, each
  // data block 4-byte aligned. 223 when it would not fit the format's fields.
  Status Build(std::vector<uint8_t>* container) const;

 private:
  using Key = std::tuple<uint16_t, uint16_t, uint16_t>;  // type, id, language
  std::map<Key, std::vector<uint8_t>> entries_;
};

// Fills in the payload size and checksum of a block that starts with a known
// tag and its header size. 11: unknown tag; 13: header size or block wrong.
Status SealWrapper(uint8_t* block, size_t size);

// "rpln" around a "resz" container.
Status WrapPlain(const std::vector<uint8_t>& container, std::vector<uint8_t>* wrapped);
// "rlzm" around a "resz" container.
Status WrapLzma(const std::vector<uint8_t>& container, std::vector<uint8_t>* wrapped);

}  // namespace vel
