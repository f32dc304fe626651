/*
 * Opens the volumes of an archive one after another and hands out their data as one continuous
 * run. OpenArchiveReader stores what the caller expects in reader.header; OpenVolume tests each
 * candidate against it and, on success, replaces it with the volume's own header, numbered for the
 * next one. ReadArchiveData then serves bytes from the stream's buffer and moves to the next
 * volume when one runs out, and ReadDecoded passes the request to the decoder created from the
 * first volume's tag.
 */
#include "containers/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "containers/archive_decoder.h"
#include "containers/archive_file_view.h"
#include "containers/archive_locate.h"
#include "containers/volume_verify.h"

namespace vel {
namespace {

bool AllZero(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// The stream points at reader.cipher, so the filter comes off before that state is wiped.
void DetachCipher(ArchiveReader& reader) {
  if (reader.volume) {
    reader.volume->postFill = nullptr;
    reader.volume->filterState = nullptr;
  }
  Rc4VariantWipe(reader.cipher);
}

Status CloseVolume(ArchiveReader& reader) {
  DetachCipher(reader);
  reader.volumeRemaining = 0;
  return CloseStream(reader.volume);
}

// The verification progress as VerifyVolume wants it.
bool VerifyAdapter(uint32_t event, uint64_t count, void* context) {
  auto* reader = static_cast<ArchiveReader*>(context);
  // The conventions are opposite: a callback result of 0 becomes true, and a missing callback
  // counts as true too.
  return !reader->verifyProgress || reader->verifyProgress(*reader, event, count) == 0;
}

Status ReadCheckBlock(ByteStream& stream, bool& matches) {
  uint8_t raw[kCheckBlockSize];
  if (Status error = StreamRead(stream, raw, sizeof(raw), true, nullptr)) return error;
  CheckBlock block;
  DecodeRecord(kCheckBlockLayout, raw, block);
  // For example 0x00000001 and 0x016C6577 match, since their XOR is 0x016C6576.
  matches = (block.first ^ block.second) == kCheckBlockValue;
  return 0;
}

// Keys the cipher with password after password until the check block matches.
Status UnlockVolume(ArchiveReader& reader, ByteStream& stream, uint64_t dataStart) {
  if (!reader.passwordProvider) return status::kFileEncrypted;
  // There is no limit on attempts: the loop ends with a match or an error, so the provider must
  // return an error to give up. attempt is 0 at first, which lets it tell a retry.
  for (uint32_t attempt = 0;; ++attempt) {
    uint8_t key[kMaxCipherKey];
    uint32_t keyLength = sizeof(key);
    Status error = reader.passwordProvider(reader, attempt, key, keyLength);
    if (!error && (keyLength == 0 || keyLength > sizeof(key))) error = status::kInvalidParameter;
    if (!error) error = Rc4VariantInit(reader.cipher, key, keyLength);
    // Wiped before error is looked at, so that this copy of the key is gone on the failing paths
    // too.
    WipeBytes(key, sizeof(key));
    if (error) return error;
    stream.filterState = &reader.cipher;
    stream.postFill = Rc4VariantFilter;
    // Bytes already buffered arrived before the filter was set, so they are deciphered in place;
    // later fills go on from the same cipher state.
    Rc4VariantApply(reader.cipher, const_cast<uint8_t*>(StreamUnread(stream)), StreamUnreadCount(stream));
    bool matches = false;
    error = ReadCheckBlock(stream, matches);
    if (!error && matches) return 0;
    stream.postFill = nullptr;
    stream.filterState = nullptr;
    Rc4VariantWipe(reader.cipher);
    if (error) return error;
    if (Status seek = StreamSeek(stream, static_cast<int64_t>(dataStart), kSeekBegin, nullptr)) return seek;
  }
}

// Opens one volume at path as the next one the reader expects.
Status OpenVolume(ArchiveReader& reader, const wchar_t* path) {
  ArchiveKind kind;
  uint64_t offset = 0;
  if (Status error = LocateArchive(path, kind, offset)) return error;
  bool readOnly = false;
  if (Status error = FileIsReadOnly(path, readOnly)) return error;

  StreamPtr stream;
  if (Status error = OpenFileStream(path, FileMode::kRead, stream))
    return error;
  if (Status error = StreamSeek(*stream, static_cast<int64_t>(offset), kSeekBegin, nullptr)) return error;
  uint8_t raw[kVolumeHeaderSize];
  if (Status error = StreamRead(*stream, raw, sizeof(raw), true, nullptr)) return error;
  // The header under test goes to opening, which leaves the expectations in reader.header intact
  // if this volume is refused and another path is tried.
  VolumeHeader& header = reader.opening;
  DecodeRecord(kVolumeHeaderLayout, raw, header);

  if (!IsArchiveTag(header.tag)) return status::kBadFormat;
  if (header.writerVersion != kArchiveWriterVersion) return status::kInvalidData;
  const VolumeHeader& expected = reader.header;
  // A package code of zeros or a set value of 0 accepts any; once a volume has opened, its own
  // values bind the following ones.
  if (!AllZero(expected.packageCode, sizeof(expected.packageCode)) &&
      std::memcmp(expected.packageCode, header.packageCode, sizeof(header.packageCode)) != 0)
    return status::kInvalidTargetHandle;
  if (expected.setValue != 0 && expected.setValue != header.setValue) return status::kInvalidTargetHandle;
  if (header.volumeNumber != expected.volumeNumber) return status::kInvalidIndex;
  if (expected.tag != 0 && header.tag != expected.tag) return status::kUnsupportedCompression;
  // A volume must at least hold its check block.
  if (header.volumeSize < kVolumePreamble) return status::kInvalidData;

  bool verify = (reader.verifyFlags & kVerifyEveryVolume) ||
                ((reader.verifyFlags & kVerifyWritableVolumes) && !readOnly);
  if (verify) {
    // The digest is taken before a cipher is attached, thus over the bytes as stored, and before a
    // password is asked for.
    if (Status error = StreamSeek(*stream, static_cast<int64_t>(offset), kSeekBegin, nullptr)) return error;
    uint8_t digest[kVolumeDigestSize];
    if (Status error = VerifyVolume(*stream, VerifyAdapter, &reader, digest)) return error;
    if (std::memcmp(digest, header.digest, sizeof(digest)) != 0) return status::kCrc;
  }

  uint64_t dataStart = offset + kVolumeHeaderSize;
  if (Status error = StreamSeek(*stream, static_cast<int64_t>(dataStart), kSeekBegin, nullptr)) return error;
  if (header.flags & kVolumeEnciphered) {
    if (Status error = UnlockVolume(reader, *stream, dataStart)) return error;
  } else {
    bool matches = false;
    if (Status error = ReadCheckBlock(*stream, matches)) return error;
    if (!matches) return status::kInvalidData;
  }

  // The stream and the new expectations are taken over after the last check. volumeSize was held
  // to at least 72 above, so the subtraction cannot wrap: 1000 leaves 928 bytes of data.
  reader.volume = std::move(stream);
  reader.volumeRemaining = header.volumeSize - kVolumePreamble;
  reader.header = header;
  reader.header.volumeNumber = header.volumeNumber + 1;
  reader.archivePath = path;
  return 0;
}

// Opens the volume the reader expects: first at path when one is given, then
// at the paths the volume provider names, until one opens or it gives up.
Status OpenExpectedVolume(ArchiveReader& reader, const wchar_t* path) {
  wchar_t buffer[kVolumePathCells] = {};
  bool tried = false;
  Status error = 0;
  if (path && *path) {
    tried = true;
    error = OpenVolume(reader, path);
    if (!error) return 0;
    // The provider sees the failed path (truncated to the buffer).
    size_t length = std::min(wcslen(path), kVolumePathCells - 1);
    std::wmemcpy(buffer, path, length);
    buffer[length] = 0;
  }
  // The provider gets the last error (0 when nothing was tried) and writes the next path into
  // buffer; a false result ends the search.
  while (reader.volumeProvider &&
         reader.volumeProvider(reader, reader.header.volumeNumber, error, buffer, buffer + kVolumePathCells - 1)) {
    buffer[kVolumePathCells - 1] = 0;
    tried = true;
    error = OpenVolume(reader, buffer);
    if (!error) return 0;
  }
  return tried ? error : status::kNoMoreFiles;
}

}  // namespace

ArchiveReader::~ArchiveReader() { CloseArchiveReader(*this); }

Status OpenArchiveReader(ArchiveReader& reader, const wchar_t* path, const uint8_t* packageCode, uint64_t setValue,
                         uint32_t verifyFlags) {
  CloseArchiveReader(reader);
  reader.header = VolumeHeader{};
  reader.opening = VolumeHeader{};
  if (packageCode) std::memcpy(reader.header.packageCode, packageCode, sizeof(reader.header.packageCode));
  reader.header.setValue = setValue;
  reader.verifyFlags = verifyFlags;
  reader.archivePath = path ? path : L"";

  Status error = OpenExpectedVolume(reader, path);
  if (!error) error = CreateArchiveDecoder(reader, reader.header.tag, reader.decoder);
  if (error) CloseArchiveReader(reader);
  return error;
}

Status CloseArchiveReader(ArchiveReader& reader) {
  Status error = CloseVolume(reader);
  reader.decoder.reset();
  // With the tag zeroed, ReadArchiveData returns kInvalidHandle for a nonzero maximum until the
  // reader is opened again.
  reader.header = VolumeHeader{};
  return error;
}

// Gives a pointer into the stream's buffer, not a copy, so the bytes must be used before the next
// read. A call may give fewer than maximum.
Status ReadArchiveData(ArchiveReader& reader, size_t maximum, const uint8_t*& data, size_t& count) {
  data = nullptr;
  count = 0;
  if (maximum == 0) return 0;
  if (reader.header.tag == 0) return status::kInvalidHandle;  // never opened
  for (;;) {
    if (reader.volume && reader.volumeRemaining > 0) {
      ByteStream& stream = *reader.volume;
      size_t have = StreamUnreadCount(stream);
      if (have > 0) {
        // With 500 bytes buffered, maximum 4096 and 300 left in the volume, count is 300; whatever
        // follows the volume in the file is not handed out.
        count = static_cast<size_t>(std::min<uint64_t>(std::min(have, maximum), reader.volumeRemaining));
        data = StreamUnread(stream);
        StreamConsume(stream, count);
        reader.volumeRemaining -= count;
        return 0;
      }
      Status error = StreamRefill(stream);
      if (error == 0) continue;
      if (error != status::kHandleEof) return error;
    }
    // The open volume is exhausted (or none is open): on to the next one.
    CloseVolume(reader);
    if (Status error = OpenExpectedVolume(reader, nullptr)) return error;
  }
}

Status ReadDecoded(ArchiveReader& reader, void* out, size_t n, size_t* produced) {
  size_t made = 0;
  Status error = reader.decoder ? DecodeArchiveData(reader, *reader.decoder, static_cast<uint8_t*>(out), n, made)
                               : status::kInvalidHandle;
  // Set on failure too, so the caller learns how much was decoded before the error.
  if (produced) *produced = made;
  return error;
}

}  // namespace vel
