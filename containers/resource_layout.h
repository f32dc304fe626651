#pragma once
// Byte layout of the resource container and its wrappers. The reader and the
// writer both take every offset, size and tag from here, so the two sides
// cannot disagree about the format. All integers are little-endian.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vel::resource_layout {

// A field of a record: where it starts and how many bytes it has.
struct Field {
  uint32_t offset;
  uint32_t size;
  constexpr uint32_t end() const { return offset + size; }
};

// The common 16-byte header of every wrapper and of the container itself.
inline constexpr Field kTag{0, 4};
inline constexpr Field kHeaderSize{4, 4};
inline constexpr Field kPayloadSize{8, 4};   // bytes after the header
inline constexpr Field kChecksum{12, 4};     // Fletcher-32 of the payload
inline constexpr uint32_t kCommonHeaderSize = 16;

// "rlzm": raw LZMA1 stream of a complete "resz" container.
inline constexpr Field kLzmaUncompressedSize{16, 4};
inline constexpr Field kLzmaProperties{20, 5};  // the two fields below, as passed to the decoder
inline constexpr Field kLzmaPropertyByte{20, 1};  // (pb * 5 + lp) * 9 + lc
inline constexpr Field kLzmaDictionary{21, 4};
inline constexpr Field kLzmaPadding{25, 3};     // zero
inline constexpr uint32_t kLzmaHeaderSize = 28;
// What the writer uses: lc 3, lp 0, pb 2 and a 16 MiB dictionary.
inline constexpr uint8_t kLzmaWrittenPropertyByte = 0x5D;
inline constexpr uint32_t kLzmaWrittenDictionarySize = 16u << 20;
// Largest container an "rlzm" wrapper may unpack to. The uncompressed size is
// outside the checksum, so the reader bounds it before allocating.
inline constexpr uint32_t kMaxUnpackedSize = 256u << 20;

// "rpln": a complete "resz" container as the payload.
inline constexpr uint32_t kPlainHeaderSize = 16;
// "rzip": recognised, never loadable.
inline constexpr uint32_t kZipHeaderSize = 20;

// "resz": the container. Offsets of the body are relative to the end of its
// header (byte 20): type list, entry table, data area.
inline constexpr Field kTypeCount{16, 2};
inline constexpr Field kContainerReserved{18, 2};
inline constexpr uint32_t kContainerHeaderSize = 20;

// Type list record.
inline constexpr Field kTypeRecordType{0, 2};
inline constexpr Field kTypeRecordReserved{2, 2};
inline constexpr Field kTypeRecordEntryCount{4, 4};
inline constexpr uint32_t kTypeRecordSize = 8;

// Entry table record; the entries of each type follow those of the earlier types.
inline constexpr Field kEntryId{0, 2};
inline constexpr Field kEntryLanguage{2, 2};
inline constexpr Field kEntryDataOffset{4, 4};  // relative to byte 20
inline constexpr uint32_t kEntryRecordSize = 8;

// Data area: a size prefix, then that many bytes.
inline constexpr Field kDataSize{0, 4};
inline constexpr uint32_t kDataPrefixSize = 4;

// Tags as their little-endian u32 value.
constexpr uint32_t TagValue(const char (&tag)[5]) {
  return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
         uint32_t(uint8_t(tag[3])) << 24;
}
inline constexpr uint32_t kTagLzma = TagValue("rlzm");
inline constexpr uint32_t kTagPlain = TagValue("rpln");
inline constexpr uint32_t kTagZip = TagValue("rzip");
inline constexpr uint32_t kTagContainer = TagValue("resz");

// The tags the verifier knows, with the header size each one requires.
struct TagInfo {
  uint32_t tag;
  uint32_t headerSize;
};
inline constexpr TagInfo kTags[] = {
    {kTagLzma, kLzmaHeaderSize},
    {kTagPlain, kPlainHeaderSize},
    {kTagZip, kZipHeaderSize},
    {kTagContainer, kContainerHeaderSize},
};

constexpr const TagInfo* FindTag(uint32_t tag) {
  for (const TagInfo& info : kTags)
    if (info.tag == tag) return &info;
  return nullptr;
}

// Little-endian access to a field of at most 4 bytes; the caller has checked the bounds.
inline uint32_t Get(const uint8_t* record, Field field) {
  uint32_t value = 0;
  for (uint32_t i = field.size; i-- > 0;) value = (value << 8) | record[field.offset + i];
  return value;
}

inline void Put(uint8_t* record, Field field, uint32_t value) {
  for (uint32_t i = 0; i < field.size; ++i) {
    record[field.offset + i] = uint8_t(value);
    value >>= 8;
  }
}

inline void PutBytes(uint8_t* record, Field field, const uint8_t* bytes) {
  std::memcpy(record + field.offset, bytes, field.size);
}

}  // namespace vel::resource_layout
