#pragma once
// The archive reader: opens the volumes of a setup archive one after another,
// deciphers them when they carry a password, and hands their bytes to the
// decoder of the archive's format, so that one compressed stream runs across
// all volumes. Entries are read from it with the functions of archive_entry.h.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "containers/archive_layout.h"
#include "containers/rc4_variant.h"
#include "runtime/byte_stream.h"
#include "runtime/status.h"

namespace vel {

struct ArchiveReader;
struct ArchiveDecoder;
struct ArchiveDecoderDeleter {
  void operator()(ArchiveDecoder* decoder) const;
};
using ArchiveDecoderPtr = std::unique_ptr<ArchiveDecoder, ArchiveDecoderDeleter>;

// The setup core's callbacks; each gets the reader, whose callbackContext
// carries the caller's data.
//
// Password: attempt counts from 0 for each volume; key has keyLength bytes of
// room (kMaxCipherKey) and keyLength receives the key's length. 0 with a key,
// or an error to give up (the opening then fails with it). The reader wipes
// the key as soon as the cipher is keyed. The provider may look at
// ArchivePasswordMasked(reader).
using PasswordProvider = Status (*)(ArchiveReader& reader, uint32_t attempt, uint8_t* key, uint32_t& keyLength);
// Next volume: volume is the number wanted, previousError the error of the
// previous attempt (0 at first). path .. pathLast is a buffer of
// kVolumePathCells cells, pathLast being the cell kept for the terminator; it
// holds the last path tried (empty when none was). True when the buffer holds
// a path to try, false to give up.
using VolumeProvider = bool (*)(ArchiveReader& reader, uint32_t volume, Status previousError, wchar_t* path,
                                wchar_t* pathLast);
// Verification progress (events of volume_verify.h): 0 to go on, non-zero to cancel.
using VerifyProgress = Status (*)(ArchiveReader& reader, uint32_t event, uint64_t count);
// Extraction progress: event 2 with the bytes of each chunk read from an entry.
using ExtractProgress = void (*)(ArchiveReader& reader, uint32_t event, uint64_t bytes);

enum ArchiveVerifyFlag : uint32_t {
  kVerifyEveryVolume = 1u << 0,
  kVerifyWritableVolumes = 1u << 1,  // volumes whose file is not read-only
};

inline constexpr size_t kVolumePathCells = 260;
inline constexpr uint32_t kExtractProgressEvent = 2;

struct ArchiveReader {
  // The open volume's header as read, with volumeNumber advanced to the next
  // expected volume. Before the first volume it is zero except for the
  // package code and set value that OpenArchiveReader was asked to require.
  VolumeHeader header{};
  StreamPtr volume;  // the open volume, with the cipher attached when it is enciphered
  ArchiveDecoderPtr decoder;
  std::wstring archivePath;  // the first volume, then each volume opened
  uint32_t verifyFlags = 0;
  PasswordProvider passwordProvider = nullptr;
  VolumeProvider volumeProvider = nullptr;
  VerifyProgress verifyProgress = nullptr;
  ExtractProgress extractProgress = nullptr;
  void* callbackContext = nullptr;

  // Internal state.
  VolumeHeader opening{};      // the header of the volume being opened
  Rc4VariantState cipher{};    // the open volume's cipher
  uint64_t volumeRemaining = 0;  // bytes of the open volume's data not handed out yet
  std::unique_ptr<uint8_t[]> scratch;  // 64 KiB for skipping

  ArchiveReader() = default;
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
};

// Opens volume 0 and creates the decoder of its format. packageCode (16 bytes)
// and setValue are required of every volume when given (non-null, non-zero).
// When path cannot be opened (or is empty), the volume provider is asked for
// volume 0 as for any later volume. 618 when the format cannot be decoded;
// the reader is closed on failure.
Status OpenArchiveReader(ArchiveReader& reader, const wchar_t* path, const uint8_t* packageCode, uint64_t setValue,
                         uint32_t verifyFlags);
// Detaches and wipes the cipher, closes the volume, destroys the decoder and
// clears the header; archivePath keeps the last volume opened.
Status CloseArchiveReader(ArchiveReader& reader);

// Up to maximum bytes of the compressed stream, straight from the volume's
// buffer (valid until the next call); moves to the next volume when the open
// one is exhausted. Never succeeds with 0 bytes when maximum is not 0.
Status ReadArchiveData(ArchiveReader& reader, size_t maximum, const uint8_t*& data, size_t& count);

// Decodes exactly n bytes into out (38 when the stream ends first).
// produced, when given, receives the bytes written, also on failure.
Status ReadDecoded(ArchiveReader& reader, void* out, size_t n, size_t* produced = nullptr);

// Whether the volume being opened asks for the password to be typed masked.
inline bool ArchivePasswordMasked(const ArchiveReader& reader) {
  return (reader.opening.flags & kVolumePasswordMasked) != 0;
}

}  // namespace vel
