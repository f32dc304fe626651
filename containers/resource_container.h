#pragma once
// The resource container ("resz") and its wrappers: verification and the
// localized lookup by (type, id, language). The container is untrusted data:
// every offset, count and size is checked against its payload before use, so
// no lookup reads outside the block that the header describes.
#include <cstddef>
#include <cstdint>

#include "runtime/status.h"

namespace vel {

// Resource types inside the container.
enum ResourceType : uint16_t {
  kResourceBitmap = 2,        // packed DIB
  kResourceDialog = 5,        // DLGTEMPLATEEX
  kResourceString = 6,        // UTF-8 text including its NUL
  kResourceRawData = 10,      // raw file data; id 1 is the final cleanup helper
  kResourceControlTable = 64, // control bindings of a dialog
  kResourceFont = 65,
  kResourceRtf = 66,
};

// Language argument of every lookup: the wanted LANGID in the low 16 bits, plus
// the fallbacks it accepts.
inline constexpr uint32_t kLanguageNeutralOk = 0x10000;
inline constexpr uint32_t kLanguagePrimaryOk = 0x20000;
inline constexpr uint32_t kLanguageFallbacks = kLanguageNeutralOk | kLanguagePrimaryOk;

// One entry of the entry table, decoded.
struct ResourceEntry {
  uint16_t id = 0;
  uint16_t language = 0;
  uint32_t dataOffset = 0;  // relative to the end of the container header
};

// Checks the common header of a wrapper or container of size bytes and
// returns its tag. 13: size or header size wrong; 11: unknown tag; 23: checksum.
Status VerifyWrapper(const uint8_t* data, size_t size, uint32_t* tag);
// VerifyWrapper, and the tag must be "resz" (else 11).
Status VerifyContainer(const uint8_t* data, size_t size);

// The container block is 20 + payload-size bytes, as its header says (a block
// from LoadResourceContainer always is). 87: null container or entry;
// 13: type list or entry table outside the payload; 1813, 1814, 1815: not found.
Status FindResourceEntry(const uint8_t* container, uint16_t type, uint16_t id, uint32_t language,
                         ResourceEntry* entry);

// The data bytes of an entry (after its size prefix), or null / 0 when the
// block does not lie wholly inside the payload.
const uint8_t* ResourceEntryData(const uint8_t* container, const ResourceEntry& entry);
uint32_t ResourceEntrySize(const uint8_t* container, const ResourceEntry& entry);

// Lookup and data in one call; data null and size 0 on any failure
// (the lookup errors, or 13 when the data block is unusable).
Status FindResourceData(const uint8_t* container, uint16_t type, uint16_t id, uint32_t language,
                        const uint8_t** data, uint32_t* size);

// Calls callback once per distinct id of the type, ascending. A callback
// returning 0 stops the walk with 15106. 1813: type absent; 87: null argument;
// 13: entry table outside the payload.
using ResourceIdCallback = int (*)(const uint8_t* container, uint16_t type, uint16_t id, void* context);
Status EnumResourceIds(const uint8_t* container, uint16_t type, ResourceIdCallback callback, void* context);

}  // namespace vel
