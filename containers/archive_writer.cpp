#include "containers/archive_writer.h"

#include <algorithm>
#include <cstring>

#include "containers/archive_encoder.h"
#include "containers/archive_entry.h"
#include "containers/archive_file_view.h"
#include "containers/archive_stub.h"
#include "containers/rc4_variant.h"
#include "containers/volume_verify.h"
#include "runtime/byte_stream_win.h"
#include "runtime/error.h"
#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/random.h"

namespace vel {

struct WrittenVolume {
  std::wstring path;
  uint64_t offset = 0;  // of the header in the file
  uint64_t size = 0;    // bytes written from the header on
};

struct ArchiveWriter {
  ArchiveWriterOptions options;  // path, stubPath and password point into the members below
  std::wstring path;
  std::wstring stubPath;
  uint8_t key[kMaxCipherKey + 1] = {};  // scrambled while not in use (a multiple of 4 bytes)
  size_t keyLength = 0;
  ArchiveEncoderPtr encoder;
  StreamPtr stream;  // the open volume
  WrittenVolume current;
  bool volumeOpen = false;
  Rc4VariantState cipher{};
  std::vector<WrittenVolume> volumes;
  std::vector<std::wstring> created;  // every file written, for the clean-up of an unfinished writer
  bool entryOpen = false;
  uint64_t entryRemaining = 0;
  bool finished = false;
  DWORD failure = 0;  // the first error; every later call returns it

  ~ArchiveWriter() {
    SecureZeroMemory(key, sizeof(key));
    Rc4VariantWipe(cipher);
  }
};

static_assert(sizeof(ArchiveWriter::key) % 4 == 0);

namespace {

DWORD Fail(ArchiveWriter& w, DWORD error) {
  if (error && !w.failure) w.failure = error;
  return w.failure ? w.failure : error;
}

void KeyCipher(ArchiveWriter& w) {
  uint8_t plain[sizeof(w.key)];
  std::memcpy(plain, w.key, sizeof(plain));
  UnscrambleBuffer(plain, sizeof(plain));
  Rc4VariantInit(w.cipher, plain, w.keyLength);
  SecureZeroMemory(plain, sizeof(plain));
}

// Copies bytes into the volume stream's buffer, enciphering them there.
DWORD PutVolumeBytes(ArchiveWriter& w, const uint8_t* data, size_t count, bool encipher) {
  ByteStream& s = *w.stream;
  while (count > 0) {
    if (StreamWriteSpaceSize(s) == 0) {
      if (DWORD error = StreamFlush(s)) return error;
    }
    size_t take = std::min(StreamWriteSpaceSize(s), count);
    uint8_t* space = StreamWriteSpace(s);
    std::memcpy(space, data, take);
    if (encipher) Rc4VariantApply(w.cipher, space, take);
    StreamCommit(s, take);
    data += take;
    count -= take;
    w.current.size += take;
  }
  return 0;
}

// Copies the stub to the target and stamps the locator; returns the stub length.
DWORD PrepareExecutable(ArchiveWriter& w, uint64_t& stubLength) {
  if (!CopyFileW(w.stubPath.c_str(), w.path.c_str(), FALSE)) return GetLastError();
  w.created.push_back(w.path);
  SetFileAttributesW(w.path.c_str(), FILE_ATTRIBUTE_NORMAL);
  FileView view;
  if (DWORD error = MapFileStart(w.path.c_str(), true, 0, view)) return error;
  stubLength = view.fileSize;
  if (stubLength > kMaxArchiveOffset) return ERROR_BAD_FORMAT;
  if (DWORD error = StampArchiveLocator(view.data, view.size)) return error;
  if (!FlushViewOfFile(view.data, 0)) return GetLastError();
  return 0;
}

DWORD StartVolume(ArchiveWriter& w) {
  uint32_t index = static_cast<uint32_t>(w.volumes.size());
  w.current = WrittenVolume{ArchiveVolumePath(w.path, index), 0, 0};
  if (index == 0 && !w.stubPath.empty()) {
    if (DWORD error = PrepareExecutable(w, w.current.offset)) return error;
    if (DWORD error = OpenFileStream(w.current.path.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                     w.stream))
      return error;
    if (DWORD error = StreamSeek(*w.stream, 0, FILE_END, nullptr)) return error;
  } else {
    if (DWORD error = OpenFileStream(w.current.path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     w.stream))
      return error;
    w.created.push_back(w.current.path);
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
  if (DWORD error = PutVolumeBytes(w, raw, sizeof(raw), false)) return error;

  CheckBlock block;
  block.first = RandomNext32();
  block.second = block.first ^ kCheckBlockValue;
  uint8_t check[kCheckBlockSize];
  EncodeRecord(kCheckBlockLayout, block, check);
  if (w.keyLength) KeyCipher(w);
  return PutVolumeBytes(w, check, sizeof(check), w.keyLength != 0);
}

DWORD WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD count) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return GetLastError();
  DWORD written = 0;
  if (!WriteFile(file, data, count, &written, nullptr)) return GetLastError();
  return written == count ? 0 : static_cast<DWORD>(ERROR_WRITE_FAULT);
}

// Records the size, digests the volume as it stands on disk and stores the
// digest; an executable's archive is then padded to a multiple of 8 bytes.
DWORD CompleteVolume(const WrittenVolume& volume, bool pad) {
  UniqueHandle file(CreateFileW(volume.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  uint8_t raw[kVolumeHeaderSize] = {};
  VolumeHeader header{};
  header.volumeSize = volume.size;
  EncodeRecord(kVolumeHeaderLayout, header, raw);
  const LayoutField& sizeField = kVolumeSizeField;
  if (DWORD error = WriteAt(file.get(), volume.offset + sizeField.offset, raw + sizeField.offset, sizeField.size))
    return error;

  StreamPtr reading;
  if (DWORD error = WrapFileStream(file.get(), GENERIC_READ, false, reading)) return error;
  uint8_t digest[kVolumeDigestSize];
  DWORD error = StreamSeek(*reading, static_cast<int64_t>(volume.offset), FILE_BEGIN, nullptr);
  if (!error) error = VerifyVolume(*reading, nullptr, nullptr, digest);
  CloseStream(reading);
  if (error) return error;
  if (DWORD e = WriteAt(file.get(), volume.offset, digest, sizeof(digest))) return e;

  if (pad && volume.size % 8) {
    static const uint8_t zeros[8] = {};
    return WriteAt(file.get(), volume.offset + volume.size, zeros, static_cast<DWORD>(8 - volume.size % 8));
  }
  return 0;
}

DWORD EndVolume(ArchiveWriter& w) {
  w.volumeOpen = false;
  Rc4VariantWipe(w.cipher);
  DWORD error = StreamFlush(*w.stream);
  error = FirstError(error, CloseStream(w.stream));
  bool inExecutable = w.volumes.empty() && !w.stubPath.empty();
  if (!error) error = CompleteVolume(w.current, inExecutable);
  w.volumes.push_back(w.current);
  return error;
}

// The encoder's sink: compressed bytes, split over volumes at the size limit.
DWORD PutCompressed(void* context, const uint8_t* data, size_t count) {
  auto& w = *static_cast<ArchiveWriter*>(context);
  while (count > 0) {
    if (!w.volumeOpen) {
      if (DWORD error = StartVolume(w)) return error;
    }
    uint64_t limit = w.options.volumeSizeLimit;
    uint64_t room = limit ? limit - w.current.size : count;
    if (room == 0) {
      if (DWORD error = EndVolume(w)) return error;
      continue;
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(room, count));
    if (DWORD error = PutVolumeBytes(w, data, take, w.keyLength != 0)) return error;
    data += take;
    count -= take;
  }
  return 0;
}

DWORD Usable(ArchiveWriter& w) {
  if (w.failure) return w.failure;
  return w.finished ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : 0;
}

}  // namespace

void ArchiveWriterDeleter::operator()(ArchiveWriter* writer) const {
  if (!writer) return;
  if (!writer->finished) {
    writer->encoder.reset();
    CloseStream(writer->stream);
    for (const std::wstring& path : writer->created) DeleteFileW(path.c_str());
  }
  delete writer;
}

std::wstring ArchiveVolumePath(const std::wstring& firstPath, uint32_t index) {
  if (index == 0) return firstPath;
  size_t cut = firstPath.find_last_of(L"\\/");
  std::wstring folder = cut == std::wstring::npos ? std::wstring() : firstPath.substr(0, cut + 1);
  return folder + FormatText(L"Disk%04u.vez", index + 1);
}

DWORD CreateArchiveWriter(const ArchiveWriterOptions& options, ArchiveWriterPtr& out) {
  out.reset();
  if (!options.path || !*options.path) return ERROR_INVALID_PARAMETER;
  if (options.volumeSizeLimit != 0 && options.volumeSizeLimit <= kVolumePreamble) return ERROR_INVALID_PARAMETER;
  if ((options.password != nullptr) != (options.passwordLength != 0) || options.passwordLength > kMaxCipherKey)
    return ERROR_INVALID_PARAMETER;
  ArchiveWriterPtr w(new ArchiveWriter);
  w->path = options.path;
  w->stubPath = options.stubPath ? options.stubPath : L"";
  w->options = options;
  w->options.path = w->path.c_str();
  w->options.stubPath = w->stubPath.empty() ? nullptr : w->stubPath.c_str();
  w->options.password = nullptr;
  w->keyLength = options.passwordLength;
  if (options.password) std::memcpy(w->key, options.password, options.passwordLength);
  ScrambleBuffer(w->key, sizeof(w->key));
  w->options.passwordLength = 0;

  if (DWORD error = CreateArchiveEncoder(options.formatTag, options.level, options.dictionarySize, options.threads, PutCompressed,
                                         w.get(), w->encoder))
    return error;
  if (DWORD error = StartVolume(*w)) return error;
  out = std::move(w);
  return 0;
}

DWORD WriteArchiveRaw(ArchiveWriter& w, const void* data, size_t count) {
  if (DWORD error = Usable(w)) return error;
  if (w.entryOpen) return ERROR_INVALID_PARAMETER;
  return Fail(w, EncodeArchiveData(*w.encoder, static_cast<const uint8_t*>(data), count));
}

DWORD BeginArchiveEntry(ArchiveWriter& w, const EntryHeader& header) {
  if (DWORD error = Usable(w)) return error;
  if (w.entryOpen) return ERROR_INVALID_PARAMETER;
  EntryHeader h = header;
  h.magic = kEntryMagic;
  h.zero = 0;
  uint8_t raw[kEntryHeaderSize] = {};
  EncodeRecord(kEntryHeaderLayout, h, raw);
  if (DWORD error = Fail(w, EncodeArchiveData(*w.encoder, raw, sizeof(raw)))) return error;
  w.entryOpen = true;
  w.entryRemaining = h.dataSize;
  return 0;
}

DWORD WriteArchiveEntry(ArchiveWriter& w, const void* data, size_t count) {
  if (DWORD error = Usable(w)) return error;
  if (!w.entryOpen || count > w.entryRemaining) return ERROR_INVALID_PARAMETER;
  w.entryRemaining -= count;
  return Fail(w, EncodeArchiveData(*w.encoder, static_cast<const uint8_t*>(data), count));
}

DWORD EndArchiveEntry(ArchiveWriter& w) {
  if (DWORD error = Usable(w)) return error;
  if (!w.entryOpen || w.entryRemaining != 0) return ERROR_INVALID_PARAMETER;
  w.entryOpen = false;
  return 0;
}

DWORD AddArchiveData(ArchiveWriter& w, const EntryHeader& header, const void* data, size_t count) {
  if (header.dataSize != count) return ERROR_INVALID_PARAMETER;
  if (DWORD error = BeginArchiveEntry(w, header)) return error;
  if (DWORD error = WriteArchiveEntry(w, data, count)) return error;
  return EndArchiveEntry(w);
}

DWORD AddArchiveFile(ArchiveWriter& w, uint64_t id, const wchar_t* path) {
  EntryHeader header;
  if (DWORD error = EntryHeaderFromFile(path, header)) return error;
  header.id = id;
  StreamPtr in;
  if (DWORD error = OpenFileStream(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, in))
    return error;
  if (DWORD error = BeginArchiveEntry(w, header)) return error;
  for (uint64_t remaining = header.dataSize; remaining > 0;) {
    if (StreamUnreadCount(*in) == 0) {
      // A file that shrank since its size was taken ends the entry short.
      if (DWORD error = StreamRefill(*in)) return Fail(w, error);
      continue;
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(StreamUnreadCount(*in), remaining));
    if (DWORD error = WriteArchiveEntry(w, StreamUnread(*in), take)) return error;
    StreamConsume(*in, take);
    remaining -= take;
  }
  return EndArchiveEntry(w);
}

DWORD FinishArchiveWriter(ArchiveWriter& w, std::vector<std::wstring>* volumePaths) {
  if (DWORD error = Usable(w)) return error;
  if (w.entryOpen) return ERROR_INVALID_PARAMETER;
  if (DWORD error = Fail(w, FinishArchiveEncoder(*w.encoder))) return error;
  if (w.volumeOpen) {
    if (DWORD error = Fail(w, EndVolume(w))) return error;
  }
  w.encoder.reset();
  w.finished = true;
  SecureZeroMemory(w.key, sizeof(w.key));
  if (volumePaths) {
    volumePaths->clear();
    for (const WrittenVolume& v : w.volumes) volumePaths->push_back(v.path);
  }
  return 0;
}

}  // namespace vel
