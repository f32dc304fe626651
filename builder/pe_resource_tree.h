#pragma once
// The resource directory of a PE image: the three levels of types, names
// and languages read from a resource section's bytes, and a new resource
// section laid out from a list of resources in the order the loader's
// binary search needs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

// A type or name: a number, or a string of UTF-16 units.
struct ResourceName {
  bool named = false;
  uint16_t id = 0;
  std::u16string text;

  static ResourceName Number(uint16_t id) { return {false, id, {}}; }
  // Named entries come before numbered ones; names in the order of their
  // units (the loader compares them unit by unit), numbers ascending.
  friend bool operator<(const ResourceName& a, const ResourceName& b) {
    if (a.named != b.named) return a.named;
    return a.named ? a.text < b.text : a.id < b.id;
  }
  friend bool operator==(const ResourceName& a, const ResourceName& b) {
    return a.named == b.named && (a.named ? a.text == b.text : a.id == b.id);
  }
};

// One resource found in a section: where its data lies in the section's bytes.
struct ResourceLeaf {
  ResourceName type, name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  size_t offset = 0;  // in the section's bytes
  uint32_t size = 0;
};

// The resources of the directory at rootOffset of a section's bytes (the
// section starting at address sectionRva). kInvalidData for a table, entry,
// name or data outside the section, a directory reached twice (loops and
// shared tables), a level holding data where a table belongs or a table
// below the languages, and a named language.
Status ReadResourceTree(const uint8_t* section, size_t size, uint32_t sectionRva, uint32_t rootOffset,
                        std::vector<ResourceLeaf>& leaves);

// One resource to be written.
struct ResourceItem {
  ResourceName type, name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

// The key that orders items and leaves: type, then name, then language.
bool ResourceKeyLess(const ResourceName& typeA, const ResourceName& nameA, uint16_t languageA,
                     const ResourceName& typeB, const ResourceName& nameB, uint16_t languageB);

// The bytes of a resource section at address sectionRva holding the items
// (sorted by ResourceKeyLess, no two with the same key): the directory tables
// breadth first, the name strings, the data entries, then each data block on
// an 8-byte boundary. Time stamps and versions are zero, so the same items
// always give the same bytes. kFileTooLarge when it would not fit 32 bits.
Status BuildResourceSection(const std::vector<ResourceItem>& items, uint32_t sectionRva, std::vector<uint8_t>& out);

}  // namespace vel::builder
