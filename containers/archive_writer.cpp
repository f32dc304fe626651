/*
 * Turns entries into one compressed stream and cuts that stream into volume files. Callers' bytes
 * go into the encoder, which calls PutCompressed with its output; that sink opens and closes
 * volumes as the size limit demands and passes the bytes to PutVolumeBytes, which enciphers them
 * in the stream's buffer. Each volume starts with a plain header and a check block, and is
 * reopened after closing to receive its size and digest. The first error that reaches Fail sticks
 * in the writer and blocks further calls. Until finishing succeeds, destroying the writer removes
 * its files.
 */
#include "containers/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "containers/archive_encoder.h"
#include "containers/archive_entry.h"
#include "containers/archive_file_view.h"
#include "containers/archive_stub.h"
#include "containers/rc4_variant.h"
#include "containers/volume_verify.h"
#include "runtime/error.h"
#include "runtime/format.h"
#include "runtime/random.h"

namespace vel {

struct WrittenVolume {
  std::wstring path;
  uint64_t offset = 0;  // of the header in the file
  uint64_t size = 0;    // bytes written from the header on
};

// The encoder holds this object's address as its sink context, so a writer must stay where it was
// allocated; moving the owning pointer is fine.
struct ArchiveWriter {
  ArchiveWriterOptions options;  // path, stubPath and password point into the members below
  std::wstring path;
  std::wstring stubPath;
  uint8_t key[kMaxCipherKey + 1] = {};  // scrambled while not in use (a multiple of 4 bytes)
  size_t keyLength = 0;
  ArchiveEncoderPtr encoder;
  StreamPtr stream;  // the open volume
  WrittenVolume current;
  // Tells PutCompressed whether it must start a volume first, and FinishArchiveWriter whether one
  // is left to complete.
  bool volumeOpen = false;
  Rc4VariantState cipher{};
  std::vector<WrittenVolume> volumes;
  std::vector<std::wstring> created;  // every file written, for the clean-up of an unfinished writer
  bool entryOpen = false;
  uint64_t entryRemaining = 0;
  bool finished = false;
  Status failure = 0;  // the first error; every later call returns it

  ~ArchiveWriter() {
    WipeBytes(key, sizeof(key));
    Rc4VariantWipe(cipher);
  }
};

static_assert(sizeof(ArchiveWriter::key) % 4 == 0);

namespace {

// Keeps the earliest error: once failure is set, a later and different error is dropped and the
// first one is returned.
Status Fail(ArchiveWriter& w, Status error) {
  if (error && !w.failure) w.failure = error;
  return w.failure ? w.failure : error;
}

// Unscrambles a copy on the stack, so the stored key stays scrambled for the next volume, and
// wipes that copy after use. StartVolume calls this for each enciphered volume, so the key stream
// begins anew in each and no volume depends on the one before.
void KeyCipher(ArchiveWriter& w) {
  uint8_t plain[sizeof(w.key)];
  std::memcpy(plain, w.key, sizeof(plain));
  UnscrambleBuffer(plain, sizeof(plain));
  Rc4VariantInit(w.cipher, plain, w.keyLength);
  WipeBytes(plain, sizeof(plain));
}

// Copies bytes into the volume stream's buffer, enciphering them there.
Status PutVolumeBytes(ArchiveWriter& w, const uint8_t* data, size_t count, bool encipher) {
  // The caller's data is const and stays untouched, as enciphering happens on the copy. The cipher
  // state advances with each byte, so bytes must pass through here once and in file order.
  ByteStream& s = *w.stream;
  while (count > 0) {
    if (StreamWriteSpaceSize(s) == 0) {
      if (Status error = StreamFlush(s)) return error;
    }
    size_t take = std::min(StreamWriteSpaceSize(s), count);
    uint8_t* space = StreamWriteSpace(s);
    std::memcpy(space, data, take);
    if (encipher) Rc4VariantApply(w.cipher, space, take);
    StreamCommit(s, take);
    data += take;
    count -= take;
    // Counts from the volume header on; the stub is written directly to the stream and is not
    // included.
    w.current.size += take;
  }
  return 0;
}

// The stub's bytes with the locator stamped: the first volume starts after them.
Status ReadStampedStub(const std::wstring& stubPath, std::vector<uint8_t>& image) {
  StreamPtr in;
  if (Status error = OpenFileStream(stubPath.c_str(), FileMode::kRead, in)) return error;
  uint64_t size = 0;
  Status error = StreamSize(*in, size);
  // Checked before the resize, so the size of the file cannot demand a buffer larger than
  // kMaxArchiveOffset.
  if (!error && (size < kMinArchiveOffset || size > kMaxArchiveOffset)) error = status::kBadFormat;
  if (!error) {
    image.resize(static_cast<size_t>(size));
    error = StreamRead(*in, image.data(), image.size(), true, nullptr);
  }
  error = FirstError(error, CloseStream(in));
  if (error) return error;
  return StampArchiveLocator(image.data(), image.size());
}

Status StartVolume(ArchiveWriter& w) {
  // Completed volumes are counted here, so the new volume's 0-based number is the length of that
  // list.
  uint32_t index = static_cast<uint32_t>(w.volumes.size());
  w.current = WrittenVolume{ArchiveVolumePath(w.path, index), 0, 0};
  std::vector<uint8_t> stub;
  // The stub is read and stamped before the output file is created, so an unsuitable executable
  // leaves no file behind.
  if (index == 0 && !w.stubPath.empty()) {
    if (Status error = ReadStampedStub(w.stubPath, stub)) return error;
  }
  if (Status error = OpenFileStream(w.current.path.c_str(), FileMode::kCreate, w.stream)) return error;
  // Recorded as soon as the file exists, so the clean-up also finds a volume that fails before it
  // is complete.
  w.created.push_back(w.current.path);
  w.current.offset = stub.size();
  if (!stub.empty()) {
    if (Status error = StreamWrite(*w.stream, stub.data(), stub.size(), true, nullptr)) return error;
  }
  w.volumeOpen = true;

  // Size and digest are filled in when the volume is complete.
  VolumeHeader header{};
  header.tag = w.options.formatTag;
  header.writerVersion = kArchiveWriterVersion;
  header.flags = 0;
  if (w.keyLength) header.flags = kVolumeEnciphered | (w.options.maskPassword ? uint32_t{kVolumePasswordMasked} : 0u);
  header.volumeNumber = index;
  header.setValue = w.options.setValue;
  std::memcpy(header.packageCode, w.options.packageCode, sizeof(header.packageCode));
  uint8_t raw[kVolumeHeaderSize] = {};
  EncodeRecord(kVolumeHeaderLayout, header, raw);
  if (Status error = PutVolumeBytes(w, raw, sizeof(raw), false)) return error;

  CheckBlock block;
  block.first = RandomNext32();
  // Two values whose XOR is a fixed constant let a reader test a password: after deciphering with
  // a wrong key the relation will almost surely not hold. The random first half makes the block
  // differ between volumes.
  block.second = block.first ^ kCheckBlockValue;
  uint8_t check[kCheckBlockSize];
  EncodeRecord(kCheckBlockLayout, block, check);
  // Keyed after the header has gone out plain, so that the check block is the first thing
  // enciphered.
  if (w.keyLength) KeyCipher(w);
  return PutVolumeBytes(w, check, sizeof(check), w.keyLength != 0);
}

// Bytes to write at an offset of a volume file.
struct Patch {
  uint64_t offset;
  const void* data;
  size_t count;
};

Status PatchFile(const std::wstring& path, std::initializer_list<Patch> patches) {
  StreamPtr file;
  if (Status error = OpenFileStream(path.c_str(), FileMode::kWriteExisting, file)) return error;
  Status error = 0;
  for (const Patch& patch : patches) {
    // After an error the remaining patches are skipped, but the file is still closed below.
    if (!error) error = StreamSeek(*file, static_cast<int64_t>(patch.offset), kSeekBegin, nullptr);
    if (!error) error = StreamWrite(*file, patch.data, patch.count, true, nullptr);
  }
  return FirstError(error, CloseStream(file));
}

// Records the size, digests the volume as it stands on disk and stores the
// digest; an executable's archive is then padded to a multiple of 8 bytes.
Status CompleteVolume(const WrittenVolume& volume, bool pad) {
  uint8_t raw[kVolumeHeaderSize] = {};
  VolumeHeader header{};
  header.volumeSize = volume.size;
  // Encodes a header that is empty except for the size, just to get that field's bytes in file
  // form; only those bytes are patched in, leaving the rest of the header on disk as it was.
  EncodeRecord(kVolumeHeaderLayout, header, raw);
  const LayoutField& sizeField = kVolumeSizeField;
  if (Status error = PatchFile(volume.path, {{volume.offset + sizeField.offset, raw + sizeField.offset, sizeField.size}}))
    return error;

  // The size must already be on disk here, because the digest is computed by reading the file
  // back.
  StreamPtr reading;
  if (Status error = OpenFileStream(volume.path.c_str(), FileMode::kRead, reading)) return error;
  uint8_t digest[kVolumeDigestSize];
  Status error = StreamSeek(*reading, static_cast<int64_t>(volume.offset), kSeekBegin, nullptr);
  if (!error) error = VerifyVolume(*reading, nullptr, nullptr, digest);
  error = FirstError(error, CloseStream(reading));
  if (error) return error;

  static const uint8_t zeros[8] = {};
  // A volume of 1003 bytes leaves a remainder of 3 and gets 5 zeros; a multiple of 8 gets none.
  // The padding lies beyond the recorded volume size and is written after the digest was computed.
  const size_t padding = pad && volume.size % 8 ? static_cast<size_t>(8 - volume.size % 8) : 0;
  return PatchFile(volume.path, {{volume.offset, digest, sizeof(digest)}, {volume.offset + volume.size, zeros, padding}});
}

Status EndVolume(ArchiveWriter& w) {
  w.volumeOpen = false;
  Rc4VariantWipe(w.cipher);
  Status error = StreamFlush(*w.stream);
  error = FirstError(error, CloseStream(w.stream));
  // Must be evaluated before the push_back below, as an empty list is what marks the first volume,
  // the only one a stub can precede.
  bool inExecutable = w.volumes.empty() && !w.stubPath.empty();
  if (!error) error = CompleteVolume(w.current, inExecutable);
  w.volumes.push_back(w.current);
  return error;
}

// The encoder's sink: compressed bytes, split over volumes at the size limit.
Status PutCompressed(void* context, const uint8_t* data, size_t count) {
  auto& w = *static_cast<ArchiveWriter*>(context);
  while (count > 0) {
    if (!w.volumeOpen) {
      if (Status error = StartVolume(w)) return error;
    }
    uint64_t limit = w.options.volumeSizeLimit;
    // With a limit of 1000 and 940 bytes written, a block of 100 puts 60 here; the next pass finds
    // no room, ends the volume, and the remaining 40 follow the preamble of a new one. A volume
    // filled exactly stays open until more data arrives, so no volume is started without data to
    // put in it.
    uint64_t room = limit ? limit - w.current.size : count;
    if (room == 0) {
      if (Status error = EndVolume(w)) return error;
      continue;
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(room, count));
    if (Status error = PutVolumeBytes(w, data, take, w.keyLength != 0)) return error;
    data += take;
    count -= take;
  }
  return 0;
}

Status Usable(ArchiveWriter& w) {
  if (w.failure) return w.failure;
  return w.finished ? status::kInvalidParameter : 0;
}

}  // namespace

void ArchiveWriterDeleter::operator()(ArchiveWriter* writer) const {
  if (!writer) return;
  if (!writer->finished) {
    // The encoder goes first because its sink writes to the stream; the stream is closed before
    // its file is deleted.
    writer->encoder.reset();
    CloseStream(writer->stream);
    for (const std::wstring& path : writer->created) DeleteArchiveFile(path.c_str());
  }
  delete writer;
}

// For a first path of "out\setup.exe", index 1 gives "out\Disk0002.vez"; a path without a
// separator gives the bare file name.
std::wstring ArchiveVolumePath(const std::wstring& firstPath, uint32_t index) {
  if (index == 0) return firstPath;
  size_t cut = firstPath.find_last_of(L"\\/");
  std::wstring folder = cut == std::wstring::npos ? std::wstring() : firstPath.substr(0, cut + 1);
  return folder + FormatText(L"Disk%04u.vez", index + 1);
}

Status CreateArchiveWriter(const ArchiveWriterOptions& options, ArchiveWriterPtr& out) {
  // Destroys any writer the caller still held, which deletes that writer's files if it was
  // unfinished.
  out.reset();
  if (!options.path || !*options.path) return status::kInvalidParameter;
  // A limit must leave room for data after the preamble. Otherwise PutCompressed would open volume
  // after volume without placing a byte, or its subtraction for the room left would wrap.
  if (options.volumeSizeLimit != 0 && options.volumeSizeLimit <= kVolumePreamble) return status::kInvalidParameter;
  if ((options.password != nullptr) != (options.passwordLength != 0) || options.passwordLength > kMaxCipherKey)
    return status::kInvalidParameter;
  ArchiveWriterPtr w(new ArchiveWriter);
  w->path = options.path;
  w->stubPath = options.stubPath ? options.stubPath : L"";
  // The copied pointers are redirected to the writer's own strings, so the caller's need not
  // outlive this call. From here on keyLength, not the password option, tells whether volumes are
  // enciphered.
  w->options = options;
  w->options.path = w->path.c_str();
  w->options.stubPath = w->stubPath.empty() ? nullptr : w->stubPath.c_str();
  w->options.password = nullptr;
  w->keyLength = options.passwordLength;
  if (options.password) std::memcpy(w->key, options.password, options.passwordLength);
  ScrambleBuffer(w->key, sizeof(w->key));
  w->options.passwordLength = 0;

  // Precedes StartVolume, so an unknown format tag is reported before an output file exists.
  if (Status error = CreateArchiveEncoder(options.formatTag, options.level, options.dictionarySize, options.threads, PutCompressed,
                                         w.get(), w->encoder))
    return error;
  if (Status error = StartVolume(*w)) return error;
  out = std::move(w);
  return 0;
}

Status WriteArchiveRaw(ArchiveWriter& w, const void* data, size_t count) {
  if (Status error = Usable(w)) return error;
  // Raw bytes inside an open entry would not be counted in entryRemaining and would shift the
  // entry's data.
  if (w.entryOpen) return status::kInvalidParameter;
  return Fail(w, EncodeArchiveData(*w.encoder, static_cast<const uint8_t*>(data), count));
}

Status BeginArchiveEntry(ArchiveWriter& w, const EntryHeader& header) {
  if (Status error = Usable(w)) return error;
  if (w.entryOpen) return status::kInvalidParameter;
  EntryHeader h = header;
  h.magic = kEntryMagic;
  h.zero = 0;
  uint8_t raw[kEntryHeaderSize] = {};
  EncodeRecord(kEntryHeaderLayout, h, raw);
  if (Status error = Fail(w, EncodeArchiveData(*w.encoder, raw, sizeof(raw)))) return error;
  w.entryOpen = true;
  w.entryRemaining = h.dataSize;
  return 0;
}

Status WriteArchiveEntry(ArchiveWriter& w, const void* data, size_t count) {
  if (Status error = Usable(w)) return error;
  // Misuse is answered without Fail, so the writer stays usable and the caller may still supply
  // the right bytes.
  if (!w.entryOpen || count > w.entryRemaining) return status::kInvalidParameter;
  w.entryRemaining -= count;
  return Fail(w, EncodeArchiveData(*w.encoder, static_cast<const uint8_t*>(data), count));
}

// Writes nothing to the stream; it only confirms that the promised byte count was reached. An
// entry with dataSize 0 can be ended right after it was begun.
Status EndArchiveEntry(ArchiveWriter& w) {
  if (Status error = Usable(w)) return error;
  if (!w.entryOpen || w.entryRemaining != 0) return status::kInvalidParameter;
  w.entryOpen = false;
  return 0;
}

Status AddArchiveData(ArchiveWriter& w, const EntryHeader& header, const void* data, size_t count) {
  // Compared before the header is encoded, since a mismatch found later would leave a header in
  // the stream that cannot be taken back.
  if (header.dataSize != count) return status::kInvalidParameter;
  if (Status error = BeginArchiveEntry(w, header)) return error;
  if (Status error = WriteArchiveEntry(w, data, count)) return error;
  return EndArchiveEntry(w);
}

Status AddArchiveStream(ArchiveWriter& w, const EntryHeader& header, ByteStream& in) {
  if (Status error = BeginArchiveEntry(w, header)) return error;
  for (uint64_t remaining = header.dataSize; remaining > 0;) {
    if (StreamUnreadCount(in) == 0) {
      // A file that shrank since its size was taken ends the entry short.
      if (Status error = StreamRefill(in)) return Fail(w, error);
      continue;
    }
    // Capped at the declared size, so a source that has grown leaves its extra bytes unread.
    size_t take = static_cast<size_t>(std::min<uint64_t>(StreamUnreadCount(in), remaining));
    if (Status error = WriteArchiveEntry(w, StreamUnread(in), take)) return error;
    // Consumed only after the write, which reads directly from the stream's buffer.
    StreamConsume(in, take);
    remaining -= take;
  }
  return EndArchiveEntry(w);
}

Status FinishArchiveWriter(ArchiveWriter& w, std::vector<std::wstring>* volumePaths) {
  if (Status error = Usable(w)) return error;
  if (w.entryOpen) return status::kInvalidParameter;
  // Ending the encoder can still push bytes through PutCompressed and so start further volumes;
  // the last volume may be completed only after this.
  if (Status error = Fail(w, FinishArchiveEncoder(*w.encoder))) return error;
  if (w.volumeOpen) {
    if (Status error = Fail(w, EndVolume(w))) return error;
  }
  w.encoder.reset();
  // Set only when everything has succeeded, so a failed finish still has its files deleted with
  // the writer.
  w.finished = true;
  WipeBytes(w.key, sizeof(w.key));
  if (volumePaths) {
    volumePaths->clear();
    for (const WrittenVolume& v : w.volumes) volumePaths->push_back(v.path);
  }
  return 0;
}

}  // namespace vel
