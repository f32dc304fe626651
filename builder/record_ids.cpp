/*
 * Turns a record's type and name into a repeatable 64-bit id; upper-casing first gives names that
 * differ only in case the same id.
 */
#include "builder/record_ids.h"

#include "builder/text_convert.h"

namespace vel::builder {

std::wstring TagString(uint32_t tag) {
  std::wstring s;
  // Lowest byte first: 0x30303161 gives "a100".
  for (int i = 0; i < 4; ++i) s += static_cast<wchar_t>((tag >> (8 * i)) & 0xFF);
  return s;
}

uint64_t DeriveRecordId(uint32_t tag, std::wstring_view name) {
  std::string key = WideToUtf8(TagString(tag) + L":" + UpperInvariant(name));
  for (;;) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : key) {
      h ^= c;
      h *= 0x100000001B3ull;
    }
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    if (!IsReservedId(h)) return h;
    key += '#';
  }
}

}  // namespace vel::builder
