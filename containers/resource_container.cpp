/*
 * Checks wrapper and container headers, then answers lookups directly from the container bytes. A
 * lookup turns the type into a run of entry records, scans that run by id and language, and turns
 * the chosen entry's offset into a data block; type list, entry run and data block are each
 * checked against the payload size. The lookups get no block length, so the header's payload size
 * must be true: VerifyContainer has to succeed before they are used. Nothing is kept between
 * calls, and returned data pointers point into the caller's block.
 */
#include "containers/resource_container.h"

#include "containers/fletcher32.h"
#include "containers/resource_layout.h"

namespace vel {

namespace L = resource_layout;

Status VerifyWrapper(const uint8_t* data, size_t size, uint32_t* tag) {
  if (tag) *tag = 0;
  if (!data || size < L::kCommonHeaderSize) return status::kInvalidData;
  // The two sizes must account for the block exactly: with size 120 and header size 20 only
  // payload size 100 passes, so surplus bytes are refused as well as missing ones.
  const uint32_t headerSize = L::Get(data, L::kHeaderSize);
  const uint32_t payloadSize = L::Get(data, L::kPayloadSize);
  // The size check comes before the checksum: a wrong size field means the
  // block cannot be trusted far enough to sum it.
  if (headerSize > size || uint64_t(payloadSize) != uint64_t(size) - headerSize) return status::kInvalidData;
  const L::TagInfo* info = L::FindTag(L::Get(data, L::kTag));
  if (!info) return status::kBadFormat;
  // The tag fixes the header size. Together with headerSize <= size this guarantees that the
  // fields after the common 16 bytes, such as the type count, can be read.
  if (headerSize != info->headerSize) return status::kInvalidData;
  if (Fletcher32(data + headerSize, payloadSize) != L::Get(data, L::kChecksum)) return status::kCrc;
  if (tag) *tag = info->tag;
  return 0;
}

Status VerifyContainer(const uint8_t* data, size_t size) {
  uint32_t tag = 0;
  Status error = VerifyWrapper(data, size, &tag);
  if (error) return error;
  return tag == L::kTagContainer ? 0 : status::kBadFormat;
}

namespace {

uint32_t PayloadSize(const uint8_t* container) { return L::Get(container, L::kPayloadSize); }
const uint8_t* Body(const uint8_t* container) { return container + L::kContainerHeaderSize; }

// The entries of one type: where they start in the body and how many there are,
// after checking that the type list and those entries lie inside the payload.
struct TypeEntries {
  const uint8_t* first = nullptr;
  uint32_t count = 0;
};

// Entry runs have no stored offset: a run starts after the type list plus the entries of all
// earlier types. With counts 3, 2 and 4 the third run starts at 3 * 8 + 5 * 8 = 64 and ends at 96.
// If a type is listed twice, the first record wins.
Status LocateType(const uint8_t* container, uint16_t type, TypeEntries* out) {
  const uint64_t payload = PayloadSize(container);
  const uint32_t typeCount = L::Get(container, L::kTypeCount);
  const uint64_t tableStart = uint64_t(typeCount) * L::kTypeRecordSize;
  // Covers every record the loop below reads, so the loop needs no check of its own.
  if (tableStart > payload) return status::kInvalidData;
  const uint8_t* body = Body(container);
  uint64_t before = 0;  // entries of the earlier types
  for (uint32_t i = 0; i < typeCount; ++i) {
    const uint8_t* record = body + uint64_t(i) * L::kTypeRecordSize;
    const uint32_t count = L::Get(record, L::kTypeRecordEntryCount);
    if (L::Get(record, L::kTypeRecordType) == type) {
      const uint64_t start = tableStart + before * L::kEntryRecordSize;
      // An oversized count in an earlier record pushes start past the payload and fails here too.
      // With count 0, first may point at the payload's end, so callers must look at count before
      // reading.
      if (start + uint64_t(count) * L::kEntryRecordSize > payload) return status::kInvalidData;
      out->first = body + start;
      out->count = count;
      return 0;
    }
    before += count;  // at most 0xFFFF * 0xFFFFFFFF: no 64-bit overflow
  }
  return status::kResourceTypeNotFound;
}

ResourceEntry DecodeEntry(const uint8_t* record) {
  ResourceEntry entry;
  entry.id = uint16_t(L::Get(record, L::kEntryId));
  entry.language = uint16_t(L::Get(record, L::kEntryLanguage));
  entry.dataOffset = L::Get(record, L::kEntryDataOffset);
  return entry;
}

// The data block of an entry: null when its size prefix or its bytes would
// reach past the payload.
const uint8_t* EntryBlock(const uint8_t* container, const ResourceEntry& entry, uint32_t* size) {
  *size = 0;
  if (!container) return nullptr;
  const uint64_t payload = PayloadSize(container);
  const uint64_t offset = entry.dataOffset;
  // The sums are 64-bit because an offset such as 0xFFFFFFFE plus the prefix would wrap in 32
  // bits. With payload 100, offset 96 still fits the prefix, but then only a data size of 0 passes
  // the next check.
  if (offset >= payload || offset + L::kDataPrefixSize > payload) return nullptr;
  const uint8_t* prefix = Body(container) + offset;
  const uint32_t dataSize = L::Get(prefix, L::kDataSize);
  if (offset + L::kDataPrefixSize + dataSize > payload) return nullptr;
  *size = dataSize;
  return prefix + L::kDataPrefixSize;
}

}  // namespace

// Finds the first entry of the id, then scans only that id's entries for the language. An exact
// match wins, then the first entry with the same primary language, then the neutral one, the last
// two only if their flag is set.
Status FindResourceEntry(const uint8_t* container, uint16_t type, uint16_t id, uint32_t language,
                         ResourceEntry* entry) {
  if (!container || !entry) return status::kInvalidParameter;
  TypeEntries entries;
  Status error = LocateType(container, type, &entries);
  if (error) return error;

  uint32_t i = 0;
  for (; i < entries.count; ++i) {
    const uint16_t entryId = uint16_t(L::Get(entries.first + uint64_t(i) * L::kEntryRecordSize, L::kEntryId));
    if (entryId == id) break;
    // Relies on ids being in ascending order: an entry placed after a larger id would not be
    // found.
    if (entryId > id) return status::kResourceNameNotFound;
  }
  if (i == entries.count) return status::kResourceNameNotFound;

  const uint16_t wanted = uint16_t(language & 0xFFFF);
  const uint8_t* samePrimary = nullptr;
  const uint8_t* neutral = nullptr;
  for (; i < entries.count; ++i) {
    const uint8_t* record = entries.first + uint64_t(i) * L::kEntryRecordSize;
    if (L::Get(record, L::kEntryId) != id) break;
    const uint16_t entryLanguage = uint16_t(L::Get(record, L::kEntryLanguage));
    if (entryLanguage == wanted) {
      *entry = DecodeEntry(record);
      return 0;
    }
    // The low 10 bits of a LANGID are the primary language: wanted 0x0C07 accepts 0x0407, as both
    // give 0x07. Language 0 is kept out so that a neutral entry is accepted through its own flag.
    if (entryLanguage != 0 && !samePrimary && (entryLanguage & 0x3FF) == (wanted & 0x3FF)) samePrimary = record;
    if (entryLanguage == 0) neutral = record;
  }
  // Decided after the whole run is scanned, since an exact match may follow a fallback candidate.
  if (samePrimary && (language & kLanguagePrimaryOk)) {
    *entry = DecodeEntry(samePrimary);
    return 0;
  }
  if (neutral && (language & kLanguageNeutralOk)) {
    *entry = DecodeEntry(neutral);
    return 0;
  }
  return status::kResourceLangNotFound;
}

const uint8_t* ResourceEntryData(const uint8_t* container, const ResourceEntry& entry) {
  uint32_t size = 0;
  return EntryBlock(container, entry, &size);
}

// 0 can mean an empty block or an unusable one; ResourceEntryData tells them apart, being null
// only for the latter.
uint32_t ResourceEntrySize(const uint8_t* container, const ResourceEntry& entry) {
  uint32_t size = 0;
  EntryBlock(container, entry, &size);
  return size;
}

Status FindResourceData(const uint8_t* container, uint16_t type, uint16_t id, uint32_t language,
                        const uint8_t** data, uint32_t* size) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (!data || !size) return status::kInvalidParameter;
  ResourceEntry entry;
  Status error = FindResourceEntry(container, type, id, language, &entry);
  if (error) return error;
  const uint8_t* block = EntryBlock(container, entry, size);
  if (!block) return status::kInvalidData;
  *data = block;
  return 0;
}

Status EnumResourceIds(const uint8_t* container, uint16_t type, ResourceIdCallback callback, void* context) {
  if (!container || !callback) return status::kInvalidParameter;
  TypeEntries entries;
  Status error = LocateType(container, type, &entries);
  if (error) return error;
  // A type listed with no entries ends in success without a call to callback.
  for (uint32_t i = 0; i < entries.count; ++i) {
    const uint16_t id = uint16_t(L::Get(entries.first + uint64_t(i) * L::kEntryRecordSize, L::kEntryId));
    // Entries are sorted by id: the languages of one id are consecutive.
    if (i > 0 && id == uint16_t(L::Get(entries.first + uint64_t(i - 1) * L::kEntryRecordSize, L::kEntryId)))
      continue;
    if (!callback(container, type, id, context)) return status::kResourceEnumUserStop;
  }
  return 0;
}

}  // namespace vel
