/*
 * Collects resource entries in a map ordered by type, id and language and turns them into one
 * binary block. The Add functions fill the map, AddMissingFrom merges a container already in
 * memory without replacing what is there, and Build sizes and then writes the header, type list,
 * entry table and data. A block, bare or wrapped, gets its tag and header size first and goes
 * through SealWrapper last, because sealing reads those fields and checksums the finished payload.
 */
#include "containers/resource_writer.h"

#include <algorithm>

#include "containers/fletcher32.h"
#include "containers/lzma_raw.h"
#include "containers/resource_container.h"
#include "containers/resource_layout.h"
#include "runtime/code_page.h"

namespace vel {

namespace L = resource_layout;

namespace {

constexpr uint64_t kMaxU32 = 0xFFFFFFFFu;

// Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint64_t AlignUp4(uint64_t value) { return (value + 3) & ~uint64_t(3); }

}  // namespace

Status ResourceContainerWriter::Add(uint16_t type, uint16_t id, uint16_t language, const uint8_t* data,
                                    size_t size) {
  // A null pointer is accepted with size 0 and stores an empty entry.
  if (!data && size) return status::kInvalidParameter;
  if (size > kMaxU32) return status::kFileTooLarge;
  // try_emplace leaves an existing entry untouched, so a duplicate is refused without changing the
  // stored data.
  auto [it, inserted] = entries_.try_emplace(Key{type, id, language});
  if (!inserted) return status::kAlreadyExists;
  it->second.assign(data, data + size);
  return 0;
}

Status ResourceContainerWriter::AddString(uint16_t id, uint16_t language, std::wstring_view text) {
  // The system's own UTF-8 encoding (surrogates one by one), with the NUL.
  std::vector<char> bytes(Utf8ByteCount(text) + 1);
  // The range ends one byte early, so the last byte keeps the zero the vector gave it and serves
  // as the terminator.
  TextToUtf8Buffer(bytes.data(), bytes.data() + bytes.size() - 1, text);
  return Add(kResourceString, id, language, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

Status ResourceContainerWriter::AddUtf8String(uint16_t id, uint16_t language, std::u8string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // A view's length does not count a terminator, so it is added here to match what AddString
  // stores.
  bytes.push_back(0);
  return Add(kResourceString, id, language, bytes.data(), bytes.size());
}

// One running offset goes through the entry table for all types, since the records of a type
// directly follow those of the type before it. A failure part way returns at once and keeps the
// entries merged so far.
Status ResourceContainerWriter::AddMissingFrom(const uint8_t* container) {
  if (!container) return status::kInvalidParameter;
  const uint64_t payload = L::Get(container, L::kPayloadSize);
  const uint32_t typeCount = L::Get(container, L::kTypeCount);
  const uint8_t* body = container + L::kContainerHeaderSize;
  uint64_t offset = uint64_t(typeCount) * L::kTypeRecordSize;  // the entry table follows the type list
  if (offset > payload) return status::kInvalidData;
  for (uint32_t t = 0; t < typeCount; ++t) {
    const uint8_t* typeRecord = body + uint64_t(t) * L::kTypeRecordSize;
    const uint16_t type = uint16_t(L::Get(typeRecord, L::kTypeRecordType));
    const uint32_t count = L::Get(typeRecord, L::kTypeRecordEntryCount);
    // Checking the whole run of count records here, in 64 bits so that the product cannot wrap,
    // keeps the inner loop's record reads within the payload.
    if (offset + uint64_t(count) * L::kEntryRecordSize > payload) return status::kInvalidData;
    for (uint32_t e = 0; e < count; ++e, offset += L::kEntryRecordSize) {
      const uint8_t* record = body + offset;
      ResourceEntry entry;
      entry.id = uint16_t(L::Get(record, L::kEntryId));
      entry.language = uint16_t(L::Get(record, L::kEntryLanguage));
      entry.dataOffset = L::Get(record, L::kEntryDataOffset);
      const uint8_t* data = ResourceEntryData(container, entry);
      if (!data) return status::kInvalidData;
      // An entry already in the map wins, so overrides have to be added before this call.
      auto [it, inserted] = entries_.try_emplace(Key{type, entry.id, entry.language});
      if (inserted) it->second.assign(data, data + ResourceEntrySize(container, entry));
    }
  }
  return 0;
}

Status ResourceContainerWriter::Build(std::vector<uint8_t>* container) const {
  container->clear();
  // Types and their entry counts, in key order (types ascending).
  std::vector<std::pair<uint16_t, uint32_t>> types;
  // The map's order puts equal types side by side, so comparing with the last pair is enough. Keys
  // with types 6, 6 and 24 give (6, 2) and (24, 1).
  for (const auto& [key, data] : entries_) {
    const uint16_t type = std::get<0>(key);
    if (types.empty() || types.back().first != type) types.emplace_back(type, 0);
    ++types.back().second;
  }
  if (types.size() > 0xFFFF) return status::kFileTooLarge;

  const uint64_t tables = uint64_t(types.size()) * L::kTypeRecordSize + uint64_t(entries_.size()) * L::kEntryRecordSize;
  uint64_t payload = AlignUp4(tables);
  // This must advance exactly as the writing loop below does, or the data would not fit the block
  // allocated from it.
  for (const auto& [key, data] : entries_) payload = AlignUp4(payload + L::kDataPrefixSize + data.size());
  // Leaving room for the header makes the whole block's size fit a u32, and with it each offset
  // and size cast below.
  if (payload > kMaxU32 - L::kContainerHeaderSize) return status::kFileTooLarge;

  // The zero fill gives the alignment gaps fixed contents, which matters because the checksum
  // covers them.
  container->assign(L::kContainerHeaderSize + payload, 0);
  uint8_t* block = container->data();
  L::Put(block, L::kTag, L::kTagContainer);
  L::Put(block, L::kHeaderSize, L::kContainerHeaderSize);
  L::Put(block, L::kTypeCount, uint32_t(types.size()));
  uint8_t* body = block + L::kContainerHeaderSize;
  for (size_t t = 0; t < types.size(); ++t) {
    uint8_t* record = body + t * L::kTypeRecordSize;
    L::Put(record, L::kTypeRecordType, types[t].first);
    L::Put(record, L::kTypeRecordEntryCount, types[t].second);
  }
  uint8_t* entry = body + types.size() * L::kTypeRecordSize;
  // Offsets count from the end of the header and point at an entry's size prefix, not at the data
  // behind it.
  uint64_t dataOffset = AlignUp4(tables);
  for (const auto& [key, data] : entries_) {
    L::Put(entry, L::kEntryId, std::get<1>(key));
    L::Put(entry, L::kEntryLanguage, std::get<2>(key));
    L::Put(entry, L::kEntryDataOffset, uint32_t(dataOffset));
    entry += L::kEntryRecordSize;
    L::Put(body + dataOffset, L::kDataSize, uint32_t(data.size()));
    std::copy(data.begin(), data.end(), body + dataOffset + L::kDataPrefixSize);
    dataOffset = AlignUp4(dataOffset + L::kDataPrefixSize + data.size());
  }
  return SealWrapper(block, container->size());
}

Status SealWrapper(uint8_t* block, size_t size) {
  if (!block || size < L::kCommonHeaderSize) return status::kInvalidData;
  const L::TagInfo* info = L::FindTag(L::Get(block, L::kTag));
  if (!info) return status::kBadFormat;
  // The caller has to store the header size that belongs to the tag. The size test comes before
  // the subtraction so that it cannot wrap.
  if (L::Get(block, L::kHeaderSize) != info->headerSize || size < info->headerSize ||
      size - info->headerSize > kMaxU32)
    return status::kInvalidData;
  const size_t payload = size - info->headerSize;
  L::Put(block, L::kPayloadSize, uint32_t(payload));
  // The checksum covers only the bytes after the header, so the payload must be final by now.
  L::Put(block, L::kChecksum, Fletcher32(block + info->headerSize, payload));
  return 0;
}

// The two vectors must be distinct, because wrapped is overwritten before container is read.
Status WrapPlain(const std::vector<uint8_t>& container, std::vector<uint8_t>* wrapped) {
  wrapped->assign(L::kPlainHeaderSize, 0);
  wrapped->insert(wrapped->end(), container.begin(), container.end());
  L::Put(wrapped->data(), L::kTag, L::kTagPlain);
  L::Put(wrapped->data(), L::kHeaderSize, L::kPlainHeaderSize);
  return SealWrapper(wrapped->data(), wrapped->size());
}

Status WrapLzma(const std::vector<uint8_t>& container, std::vector<uint8_t>* wrapped) {
  wrapped->clear();
  if (container.size() > L::kMaxUnpackedSize) return status::kFileTooLarge;
  uint8_t properties[L::kLzmaProperties.size];
  std::vector<uint8_t> stream;
  Status error = LzmaRawEncode(container.data(), container.size(), L::kLzmaWrittenPropertyByte, L::kLzmaWrittenDictionarySize,
                               properties, &stream);
  // wrapped was cleared above, so it stays empty when the encoder fails.
  if (error) return error;
  wrapped->assign(L::kLzmaHeaderSize, 0);
  wrapped->insert(wrapped->end(), stream.begin(), stream.end());
  uint8_t* header = wrapped->data();
  L::Put(header, L::kTag, L::kTagLzma);
  L::Put(header, L::kHeaderSize, L::kLzmaHeaderSize);
  L::Put(header, L::kLzmaUncompressedSize, uint32_t(container.size()));
  // A raw LZMA stream does not carry its own properties, so the header keeps them, along with the
  // unpacked size, for the decoder.
  L::PutBytes(header, L::kLzmaProperties, properties);
  return SealWrapper(header, wrapped->size());
}

}  // namespace vel
