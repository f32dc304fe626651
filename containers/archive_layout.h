#pragma once
// The byte layouts of the setup archive: the volume header, the check block,
// the entry header and the locator in the DOS header of an executable that
// carries an archive. Reader and writer both encode and decode through the
// field tables below, so the two sides cannot disagree about an offset.
// All integers are little-endian, which is also the machine's order.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace vel {

static_assert(std::endian::native == std::endian::little, "the archive layouts are copied as they stand");

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Format tags of a volume: the compression of the data stream.
inline constexpr uint32_t kTagZlib = FourCC('v', 'e', 'z', '2');
inline constexpr uint32_t kTagLzma = FourCC('v', 'e', 'z', '3');
inline constexpr uint32_t kTagLzma2 = FourCC('v', 'e', 'z', '4');
inline constexpr bool IsArchiveTag(uint32_t tag) { return tag == kTagZlib || tag == kTagLzma || tag == kTagLzma2; }

inline constexpr uint32_t kArchiveWriterVersion = 0x000B000E;  // the only one a reader accepts
inline constexpr uint32_t kEntryMagic = FourCC('v', 'z', 'f', '3');
inline constexpr uint32_t kLocatorMagic = FourCC('v', 'l', '1', '1');

// The two words of the check block XOR to this value. It carries no meaning
// beyond being shared by the writer and the reader ("vel" and a version byte);
// a wrong password deciphers the block to a pair that matches it with a
// chance of 2^-32.
inline constexpr uint32_t kCheckBlockValue = 0x016C6576;

enum VolumeFlag : uint32_t {
  kVolumeEnciphered = 1u << 0,      // the bytes after the header are enciphered with a password
  kVolumePasswordMasked = 1u << 1,  // the password is to be typed masked
};

// Fixed entry ids of the setup's own entries; product files use their record ids.
inline constexpr uint64_t kEntrySetupDatabase = 0xFFFFFFFFFFFF0002ull;  // "Setup.dat"
inline constexpr uint64_t kEntrySetupIcon = 0xFFFFFFFFFFFF0006ull;      // "Setup.ico"
inline constexpr uint64_t kEntryExtension = 0xFFFFFFFFFFFF000Bull;      // "_Setupx.dll"
inline constexpr uint64_t kEntryReadme = 0xFFFFFFFFFFFF0011ull;         // "Readme.txt"

inline constexpr uint32_t kNoAttributes = 0xFFFFFFFF;  // entry attributes when none were recorded
// The file attribute bits an entry or a file record carries, as the Windows
// file system numbers them (system_layout_checks_win.cpp holds them against
// the system's own names).
inline constexpr uint32_t kAttributeReadOnly = 0x1;
inline constexpr uint32_t kAttributeHidden = 0x2;
inline constexpr uint32_t kAttributeSystem = 0x4;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeTemporary = 0x100;
inline constexpr uint32_t kAttributeOffline = 0x1000;
inline constexpr uint32_t kAttributeNotContentIndexed = 0x2000;
// Attributes that SetFileAttributesW accepts; anything else in an archive or a
// file record is ignored.
inline constexpr uint32_t kSettableAttributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem |
                                                kAttributeArchive | kAttributeNormal | kAttributeTemporary |
                                                kAttributeOffline | kAttributeNotContentIndexed;

// Decoded forms. Times are FILETIME values as u64.
struct VolumeHeader {
  uint8_t digest[16];  // of bytes 16 .. volumeSize - 1 of the volume
  uint32_t tag;
  uint32_t writerVersion;
  uint32_t flags;
  uint32_t volumeNumber;  // 0 for the first volume
  uint64_t volumeSize;    // counted from the start of the header
  uint64_t setValue;      // archive set value
  uint8_t packageCode[16];
};

struct CheckBlock {
  uint32_t first;
  uint32_t second;
};

struct EntryHeader {
  uint32_t magic;
  uint32_t builderValue;  // written by the builder, not interpreted
  uint64_t id;
  uint64_t dataSize;
  uint64_t creationTime;
  uint64_t lastWriteTime;
  uint32_t attributes;
  uint32_t zero;
  uint64_t productVersion;  // dwProductVersionMS << 32 | dwProductVersionLS
  uint64_t fileVersion;     // dwFileVersionMS << 32 | dwFileVersionLS
};

// Bytes 36 to 59 of the DOS header of an executable with an appended archive.
struct ArchiveLocator {
  uint32_t magic;
  uint32_t savedCheckSum;      // PE checksum of the executable before the archive was appended
  uint32_t certificateOffset;  // its certificate table
  uint32_t certificateSize;
  uint32_t archiveOffset;  // the length of that executable
  uint32_t checksum;       // sdbm hash of bytes 40 to 55
};

// One field: where it stands on the wire, how many bytes, where in the record.
struct LayoutField {
  uint16_t offset;
  uint16_t size;
  uint16_t member;
};

struct RecordLayout {
  const LayoutField* fields;
  size_t count;
  uint16_t size;  // bytes on the wire, counted from offset 0 of the block the fields refer to
};

#define VEL_FIELD(record, wireOffset, member) \
  LayoutField { wireOffset, static_cast<uint16_t>(sizeof(record::member)), static_cast<uint16_t>(offsetof(record, member)) }

// Volume header fields that are also reached one by one.
inline constexpr LayoutField kVolumeTagField = VEL_FIELD(VolumeHeader, 16, tag);
inline constexpr LayoutField kVolumeSizeField = VEL_FIELD(VolumeHeader, 32, volumeSize);

inline constexpr LayoutField kVolumeHeaderFields[] = {
    VEL_FIELD(VolumeHeader, 0, digest),        kVolumeTagField,
    VEL_FIELD(VolumeHeader, 20, writerVersion), VEL_FIELD(VolumeHeader, 24, flags),
    VEL_FIELD(VolumeHeader, 28, volumeNumber), kVolumeSizeField,
    VEL_FIELD(VolumeHeader, 40, setValue),     VEL_FIELD(VolumeHeader, 48, packageCode),
};
inline constexpr RecordLayout kVolumeHeaderLayout = {kVolumeHeaderFields, std::size(kVolumeHeaderFields), 64};

inline constexpr LayoutField kCheckBlockFields[] = {VEL_FIELD(CheckBlock, 0, first), VEL_FIELD(CheckBlock, 4, second)};
inline constexpr RecordLayout kCheckBlockLayout = {kCheckBlockFields, std::size(kCheckBlockFields), 8};

inline constexpr LayoutField kEntryHeaderFields[] = {
    VEL_FIELD(EntryHeader, 0, magic),           VEL_FIELD(EntryHeader, 4, builderValue),
    VEL_FIELD(EntryHeader, 8, id),              VEL_FIELD(EntryHeader, 16, dataSize),
    VEL_FIELD(EntryHeader, 24, creationTime),   VEL_FIELD(EntryHeader, 32, lastWriteTime),
    VEL_FIELD(EntryHeader, 40, attributes),     VEL_FIELD(EntryHeader, 44, zero),
    VEL_FIELD(EntryHeader, 48, productVersion), VEL_FIELD(EntryHeader, 56, fileVersion),
};
inline constexpr RecordLayout kEntryHeaderLayout = {kEntryHeaderFields, std::size(kEntryHeaderFields), 64};

// Offsets from the start of the file.
inline constexpr LayoutField kLocatorFields[] = {
    VEL_FIELD(ArchiveLocator, 36, magic),           VEL_FIELD(ArchiveLocator, 40, savedCheckSum),
    VEL_FIELD(ArchiveLocator, 44, certificateOffset), VEL_FIELD(ArchiveLocator, 48, certificateSize),
    VEL_FIELD(ArchiveLocator, 52, archiveOffset),   VEL_FIELD(ArchiveLocator, 56, checksum),
};
inline constexpr RecordLayout kLocatorLayout = {kLocatorFields, std::size(kLocatorFields), 60};

#undef VEL_FIELD

inline constexpr size_t kVolumeHeaderSize = 64;
inline constexpr size_t kCheckBlockSize = 8;
inline constexpr size_t kVolumePreamble = kVolumeHeaderSize + kCheckBlockSize;  // before the data of a volume
inline constexpr size_t kEntryHeaderSize = 64;
inline constexpr size_t kLocatorStart = 36;  // the locator's bytes within the DOS header
inline constexpr size_t kLocatorEnd = 60;
inline constexpr size_t kLocatorHashedStart = 40;  // the checksum covers bytes 40 to 55
inline constexpr size_t kLocatorHashedEnd = 56;
inline constexpr size_t kVolumeDigestedStart = 16;  // the digest covers the volume from here

// Where an appended archive may start, and how much of a file is looked at to tell.
inline constexpr uint32_t kMinArchiveOffset = 16384;
inline constexpr uint32_t kMaxArchiveOffset = 0x10000000;
inline constexpr size_t kLocateWindow = 4096;

// PE fields that the locator saves and restores (offsets from the optional header).
inline constexpr size_t kDosNewHeaderOffset = 60;  // e_lfanew
inline constexpr size_t kPeSignatureSize = 4;
inline constexpr size_t kPeFileHeaderSize = 20;
inline constexpr size_t kPeOptionalMagicOffset = 0;
inline constexpr size_t kPeCheckSumOffset = 64;
inline constexpr size_t kPe32SecurityDirectoryOffset = 128;
inline constexpr size_t kPe64SecurityDirectoryOffset = 144;
inline constexpr uint16_t kPe32Magic = 0x10B;
inline constexpr uint16_t kPe64Magic = 0x20B;
inline constexpr uint32_t kPeSecurityDirectoryIndex = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY

// Decoding and encoding through a field table; wire holds layout.size bytes.
template <typename Record>
void DecodeRecord(const RecordLayout& layout, const uint8_t* wire, Record& record) {
  std::memset(&record, 0, sizeof(record));
  for (size_t i = 0; i < layout.count; ++i) {
    const LayoutField& f = layout.fields[i];
    std::memcpy(reinterpret_cast<uint8_t*>(&record) + f.member, wire + f.offset, f.size);
  }
}

// Writes only the fields' bytes: whatever else lies in wire is left as it is.
template <typename Record>
void EncodeRecord(const RecordLayout& layout, const Record& record, uint8_t* wire) {
  for (size_t i = 0; i < layout.count; ++i) {
    const LayoutField& f = layout.fields[i];
    std::memcpy(wire + f.offset, reinterpret_cast<const uint8_t*>(&record) + f.member, f.size);
  }
}

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace vel
