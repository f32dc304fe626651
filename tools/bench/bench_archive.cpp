// Writes an archive of every format from the files of a folder, then measures
// how fast the archive reader decodes and extracts it, next to the speed at
// which zlib and liblzma alone decode the same compressed stream from memory.
//
//   bench_archive <source folder> <work folder> [level] [rounds]
#include <windows.h>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "containers/archive_entry.h"
#include "containers/archive_reader.h"
#include "containers/archive_writer.h"
#include "containers/rc4_variant.h"
#include "runtime/handles.h"
#include "runtime/runtime_context.h"

namespace {

using namespace vel;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void ListFiles(const std::wstring& folder, std::vector<std::wstring>& files, uint64_t& bytes) {
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListFiles(path, files, bytes);
    } else {
      files.push_back(path);
      bytes += (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    }
  } while (FindNextFileW(find.get(), &found));
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return bytes;
  HANDLE h = file.get();
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t at = 0;
  DWORD got = 0;
  while (at < bytes.size() && ReadFile(h, bytes.data() + at, static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 30)), &got, nullptr) && got)
    at += got;
  bytes.resize(at);
  return bytes;
}

// zlib alone, from memory, doing the reader's work: the Deflate data after the
// two-byte header, without the Adler-32 of the output (which the reader reads
// but does not compare). With adler set: the whole zlib stream as inflate()
// checks it.
bool RawZlib(const uint8_t* in, size_t size, bool adler, uint64_t& produced) {
  z_stream z{};
  if (size < 2 || (adler ? inflateInit(&z) : inflateInit2(&z, -static_cast<int>((in[0] >> 4) + 8))) != Z_OK)
    return false;
  if (!adler) {
    in += 2;
    size -= 2;
  }
  std::vector<uint8_t> out(64 * 1024);
  z.next_in = const_cast<Bytef*>(in);
  int rc = Z_OK;
  size_t left = size;
  produced = 0;
  while (rc == Z_OK) {
    if (z.avail_in == 0) {
      uInt take = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
      z.avail_in = take;
      left -= take;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    produced += out.size() - z.avail_out;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// liblzma alone: the raw LZMA1 or LZMA2 stream with its property bytes, from memory.
bool RawLzma(uint32_t tag, const uint8_t* in, size_t size, uint64_t& produced) {
  lzma_filter filters[2] = {{tag == kTagLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2, nullptr},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  size_t propertySize = tag == kTagLzma ? 5 : 1;
  if (lzma_properties_decode(&filters[0], nullptr, in, propertySize) != LZMA_OK) return false;
  lzma_stream lz = LZMA_STREAM_INIT;
  lzma_ret rc = lzma_raw_decoder(&lz, filters);
  free(filters[0].options);
  if (rc != LZMA_OK) return false;
  std::vector<uint8_t> out(64 * 1024);
  lz.next_in = in + propertySize;
  lz.avail_in = size - propertySize;
  produced = 0;
  while (rc == LZMA_OK) {
    lz.next_out = out.data();
    lz.avail_out = out.size();
    rc = lzma_code(&lz, LZMA_RUN);
    produced += out.size() - lz.avail_out;
  }
  lzma_end(&lz);
  return rc == LZMA_STREAM_END;
}

constexpr char kBenchPassword[] = "bench password";

DWORD BenchPassword(ArchiveReader&, uint32_t attempt, uint8_t* key, uint32_t& keyLength) {
  if (attempt > 0 || keyLength < sizeof(kBenchPassword) - 1) return ERROR_INVALID_PASSWORD;
  std::memcpy(key, kBenchPassword, sizeof(kBenchPassword) - 1);
  keyLength = sizeof(kBenchPassword) - 1;
  return 0;
}

// The reader: every entry header and its data, skipped (decoded into the
// 64 KiB scratch buffer) or extracted to files.
bool ReadArchive(const std::wstring& archive, uint32_t verifyFlags, const std::wstring* extractFolder,
                 uint64_t& produced, DWORD& error) {
  ArchiveReader reader;
  reader.passwordProvider = BenchPassword;
  error = OpenArchiveReader(reader, archive.c_str(), nullptr, 0, verifyFlags);
  produced = 0;
  for (uint32_t index = 0; !error; ++index) {
    EntryHeader h;
    error = NextEntry(reader, h);
    if (error) break;
    produced += kEntryHeaderSize + h.dataSize;
    if (extractFolder) {
      // A hundred files per folder: Wine looks through a folder's names on each create.
      std::wstring folder = *extractFolder + L"\\" + std::to_wstring(index / 100);
      if (index % 100 == 0) CreateDirectoryW(folder.c_str(), nullptr);
      error = ExtractEntry(reader, h, (folder + L"\\" + std::to_wstring(index)).c_str());
    } else {
      error = SkipEntryData(reader, h);
    }
  }
  if (error == ERROR_HANDLE_EOF) error = 0;
  return error == 0;
}

// CPU seconds of this thread: the machine may be busy with other work, which
// the wall clock would count against whichever run it happened to meet.
double ThreadSeconds() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto value = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

struct Timing {
  double cpu = 1e30;   // best of the rounds
  double wall = 1e30;
  bool ok = true;
};

bool Measure(Timing& t, const auto& run) {
  double wall = Now(), cpu = ThreadSeconds();
  bool ok = run();
  t.cpu = std::min(t.cpu, ThreadSeconds() - cpu);
  t.wall = std::min(t.wall, Now() - wall);
  t.ok = t.ok && ok;
  return ok;
}

double MBps(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0; }

struct Format {
  const char* name;
  uint32_t tag;
  bool password;
};
constexpr Format kFormats[] = {{"vez2 zlib", kTagZlib, false},
                               {"vez2 +pw", kTagZlib, true},
                               {"vez3 lzma", kTagLzma, false},
                               {"vez4 lzma2", kTagLzma2, false}};

// What every format's run reads.
struct BenchInput {
  std::vector<std::wstring> files;
  uint64_t sourceBytes = 0;
  uint32_t level = 6;
  int rounds = 3;
  std::wstring work;
  std::wstring outFolder;
};

// Writes the source files into the archive in the format; the seconds it took.
bool WriteBenchArchive(const Format& f, const BenchInput& in, const std::wstring& archive, double& seconds) {
  ArchiveWriterOptions options;
  options.formatTag = f.tag;
  options.level = in.level;
  options.path = archive.c_str();
  if (f.password) {
    options.password = reinterpret_cast<const uint8_t*>(kBenchPassword);
    options.passwordLength = sizeof(kBenchPassword) - 1;
  }
  double start = Now();
  ArchiveWriterPtr writer;
  DWORD error = CreateArchiveWriter(options, writer);
  for (size_t i = 0; i < in.files.size() && !error; ++i) error = AddArchiveFile(*writer, i, in.files[i].c_str());
  if (!error) error = FinishArchiveWriter(*writer);
  writer.reset();
  seconds = Now() - start;
  if (error) std::printf("%s: writing failed with %lu\n", f.name, error);
  return error == 0;
}

// One format: written, then read by the raw decoder and the reader in turns,
// verified and extracted; one line of figures.
bool BenchFormat(const Format& f, const BenchInput& in) {
  std::wstring archive = in.work + L"\\bench.vez";
  double writeSeconds = 0;
  if (!WriteBenchArchive(f, in, archive, writeSeconds)) return false;

  std::vector<uint8_t> whole = ReadFileBytes(archive);
  if (f.password) {
    // The raw decoders get the deciphered stream; the reader deciphers as it reads.
    Rc4VariantState cipher;
    Rc4VariantInit(cipher, reinterpret_cast<const uint8_t*>(kBenchPassword), sizeof(kBenchPassword) - 1);
    Rc4VariantApply(cipher, whole.data() + kVolumeHeaderSize, whole.size() - kVolumeHeaderSize);
  }
  const uint8_t* stream = whole.data() + kVolumePreamble;
  size_t streamSize = whole.size() - kVolumePreamble;
  uint64_t rawBytes = 0, readerBytes = 0, verifiedBytes = 0, extractedBytes = 0;
  DWORD error = 0;
  // The runs take turns, so that a busy spell of the machine hits them alike.
  Timing raw, reader, verified, extracted, checked;
  uint64_t checkedBytes = 0;
  for (int r = 0; r < in.rounds; ++r) {
    Measure(raw, [&] {
      return f.tag == kTagZlib ? RawZlib(stream, streamSize, false, rawBytes)
                               : RawLzma(f.tag, stream, streamSize, rawBytes);
    });
    if (f.tag == kTagZlib) Measure(checked, [&] { return RawZlib(stream, streamSize, true, checkedBytes); });
    Measure(reader, [&] { return ReadArchive(archive, 0, nullptr, readerBytes, error); });
    Measure(verified, [&] { return ReadArchive(archive, kVerifyEveryVolume, nullptr, verifiedBytes, error); });
  }
  Measure(extracted, [&] { return ReadArchive(archive, 0, &in.outFolder, extractedBytes, error); });
  if (!raw.ok || !reader.ok || !verified.ok || !extracted.ok || rawBytes != readerBytes) {
    std::printf("%s: reading failed (error %lu, raw %llu bytes, reader %llu bytes)\n", f.name, error,
                static_cast<unsigned long long>(rawBytes), static_cast<unsigned long long>(readerBytes));
    return false;
  }
  std::printf("%-11s %9.1f %9.1f | %11.1f %11.1f %7.1f%% | %11.1f %11.1f | %9.1f %9.1f\n", f.name,
              whole.size() / 1e6, MBps(in.sourceBytes, writeSeconds), MBps(rawBytes, raw.cpu),
              MBps(readerBytes, reader.cpu), (reader.cpu / raw.cpu - 1) * 100, MBps(verifiedBytes, verified.cpu),
              MBps(extractedBytes, extracted.wall), MBps(rawBytes, raw.wall), MBps(readerBytes, reader.wall));
  if (f.tag == kTagZlib && !f.password)
    std::printf("%-11s (inflate() with its Adler-32 check: %.1f MB/cpu-s)\n", "", MBps(checkedBytes, checked.cpu));
  DeleteFileW(archive.c_str());
  return true;
}


}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_archive <source folder> <work folder> [level] [rounds]\n");
    return 2;
  }
  if (RuntimeInit() != 0) return 1;
  BenchInput in;
  std::wstring source = argv[1];
  in.work = argv[2];
  in.level = argc > 3 ? static_cast<uint32_t>(_wtoi(argv[3])) : 6;
  in.rounds = argc > 4 ? _wtoi(argv[4]) : 3;
  ListFiles(source, in.files, in.sourceBytes);
  std::printf("source: %zu files, %.1f MB; level %u; best of %d rounds\n", in.files.size(), in.sourceBytes / 1e6,
              in.level, in.rounds);
  in.outFolder = in.work + L"\\extracted";
  CreateDirectoryW(in.outFolder.c_str(), nullptr);

  std::printf("\n%-11s %9s %9s | %11s %11s %8s | %11s %11s | %9s %9s\n", "format", "archive", "write",
              "raw decoder", "reader", "overhead", "+verify", "extract", "raw", "reader");
  std::printf("%-11s %9s %9s | %11s %11s %8s | %11s %11s | %9s %9s\n", "", "MB", "MB/s", "MB/cpu-s", "MB/cpu-s", "",
              "MB/cpu-s", "MB/s", "MB/s", "MB/s");
  for (const Format& f : kFormats) {
    if (!BenchFormat(f, in)) return 1;
  }
  std::printf("\nDecompressed bytes (entry headers included) per second of this thread's CPU time (MB/cpu-s) or\n"
              "of wall time (MB/s), best of the rounds. overhead: the reader's CPU time over the raw decoder's\n"
              "for the same stream (+pw: the stream deciphered beforehand for the raw decoder). +verify: the\n"
              "volume's digest checked first. extract: every entry written to a file. The last two columns:\n"
              "the raw decoder and the reader by the wall clock.\n");
  return 0;
}
