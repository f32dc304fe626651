// Writes one of each container the package builder makes (a resource container
// with texts of several scripts and a character above U+FFFF, a database, and
// enciphered archives of the three formats carried by an executable, one of
// them over several volumes), reads each back, and leaves the files in the
// folder given. Built for Windows and natively from the same source, so that
// same_bytes_test.sh can compare what the two write byte for byte.
// Usage: same_bytes_writer FOLDER STUB
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "containers/archive_entry.h"
#include "containers/archive_locate.h"
#include "containers/archive_reader.h"
#include "containers/archive_writer.h"
#include "containers/database_stream.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_load.h"
#include "containers/resource_writer.h"
#include "runtime/byte_stream.h"
#include "runtime/random.h"
#ifdef _WIN32
#include "runtime/runtime_context.h"
#endif

namespace vel {
namespace {

// A fixed time, used both for saving the database and as the archive entry's write time, so that
// the clock never shows in the bytes being compared.
constexpr uint64_t kTime = 0x01D0000000000000ull;
// The character above U+FFFF takes two wchar_t units on Windows and one where wchar_t has 32 bits,
// so the same literal differs in length between the two builds. Escapes keep it independent of the
// source file's encoding.
const wchar_t kText[] = L"Gr\u00F6\u00DFe \U0001F600 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627";

// Returns 1 whatever the error is, so a caller can return the result directly, even for a failed
// comparison that has only 0 to report.
int Fail(const char* what, Status error) {
  std::fprintf(stderr, "same_bytes_writer: %s failed with %lu\n", what, static_cast<unsigned long>(error));
  return 1;
}

// Widens char by char without decoding, so both path arguments are expected to be ASCII.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// Closes the stream even after a failed write. The write's error takes precedence, but a failure
// seen only on closing is still returned.
Status WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  StreamPtr out;
  if (Status error = OpenFileStream(path.c_str(), FileMode::kCreate, out)) return error;
  Status error = StreamWrite(*out, bytes.data(), bytes.size(), true, nullptr);
  Status closed = CloseStream(out);
  return error ? error : closed;
}

// Answers the first attempt only; any later one cancels, so a rejected password ends the read
// instead of repeating it. The six bytes, without a terminator, must match the password set in
// WriteArchives.
Status Password(ArchiveReader&, uint32_t attempt, uint8_t* key, uint32_t& length) {
  if (attempt) return status::kCancelled;
  std::memcpy(key, "secret", 6);
  length = 6;
  return 0;
}

// The volume callback gets no base path of its own, so ReadBack leaves it here before opening the
// archive.
std::wstring g_firstVolume;
bool NextVolume(ArchiveReader&, uint32_t volume, Status previous, wchar_t* path, wchar_t* last) {
  const std::wstring next = ArchiveVolumePath(g_firstVolume, volume);
  // The name plus its terminator must fit before last: with last - path at 10, nine characters
  // pass and ten do not. An error passed in previous also ends the search.
  if (previous || next.size() >= static_cast<size_t>(last - path)) return false;
  std::wmemcpy(path, next.c_str(), next.size() + 1);
  return true;
}

int WriteContainer(const std::wstring& folder) {
  ResourceContainerWriter writer;
  writer.AddString(1, 1031, kText);
  writer.AddUtf8String(2, 0, u8"plain");
  std::vector<uint8_t> container, wrapped;
  if (Status error = writer.Build(&container)) return Fail("building the container", error);
  if (Status error = WrapLzma(container, &wrapped)) return Fail("wrapping the container", error);
  ResourceContainerBlock block;
  if (Status error = LoadResourceContainerFromMemory(wrapped.data(), wrapped.size(), &block))
    return Fail("loading the container", error);
  // Compares against the container as it was before wrapping, so loading must have undone the
  // compression exactly.
  if (std::memcmp(block.get(), container.data(), container.size()) != 0) return Fail("the container read back", 0);
  if (Status error = WriteBytes(folder + L"/container.rlzm", wrapped)) return Fail("writing the container", error);
  return 0;
}

int WriteDatabase(const std::wstring& folder) {
  DatabasePtr db = CreateDatabase();
  // Gives 199 records distinct keys from 7919 to 1575881, each with its own number at the end of
  // the text.
  for (uint64_t n = 1; n < 200; ++n) {
    RecordPtr record = CreateRecord(*db, rec::stof::kTag, n * 7919);
    Set(*record, rec::stof::FileName, kText + std::to_wstring(n));
    if (Status error = InsertRecord(*db, record)) return Fail("inserting a record", error);
  }
  std::vector<uint8_t> bytes;
  StreamPtr out;
  if (Status error = OpenMemoryWriteStream(&bytes, out)) return Fail("opening a memory stream", error);
  if (Status error = SaveDatabaseAt(*db, *out, kTime)) return Fail("saving the database", error);
  if (Status error = CloseStream(out)) return Fail("saving the database", error);
  DatabasePtr back = CreateDatabase();
  StreamPtr in;
  if (Status error = OpenMemoryReadStream(bytes.data(), bytes.size(), in)) return Fail("opening a memory stream", error);
  if (Status error = LoadDatabase(*back, *in)) return Fail("loading the database", error);
  // Samples one record: key 39595 was made with n = 5, so its text must end in 5.
  if (Get(*FindRecord(*back, 7919 * 5), rec::stof::FileName) != kText + std::to_wstring(5))
    return Fail("a text read back", 0);
  if (Status error = WriteBytes(folder + L"/Setup.dat", bytes)) return Fail("writing the database", error);
  return 0;
}

int ReadBack(const std::wstring& path, const std::vector<uint8_t>& data) {
  ArchiveKind kind;
  uint64_t offset = 0;
  if (Status error = LocateArchive(path.c_str(), kind, offset)) return Fail("locating the archive", error);
  ArchiveReader reader;
  reader.passwordProvider = Password;
  reader.volumeProvider = NextVolume;
  // Must be set before the reader is opened, because NextVolume derives the paths of further
  // volumes from it.
  g_firstVolume = path;
  if (Status error = OpenArchiveReader(reader, path.c_str(), nullptr, 99, kVerifyEveryVolume))
    return Fail("opening the archive", error);
  EntryHeader header;
  if (Status error = NextEntry(reader, header)) return Fail("reading the entry header", error);
  StreamPtr entry;
  if (Status error = OpenEntryStream(reader, header, entry)) return Fail("opening the entry", error);
  std::vector<uint8_t> back(data.size());
  if (Status error = StreamRead(*entry, back.data(), back.size(), true, nullptr)) return Fail("reading the entry", error);
  CloseStream(entry);
  return back == data ? 0 : Fail("the entry read back", 0);
}

int WriteArchives(const std::wstring& folder, const std::wstring& stub) {
  std::vector<uint8_t> data(700000);
  // Unsigned arithmetic wraps identically on both platforms, so the data is the same everywhere.
  // The first step gives x = 1103527590; shifted right by 16 that is 16838, and modulo 7 it is 3,
  // hence 'd'. Seven letters carry about 2.8 bits each, so the data shrinks but still needs far
  // more than one 50000-byte volume.
  uint32_t x = 1;
  for (uint8_t& byte : data) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>((x >> 16) % 7 + 'a');
  }
  const uint32_t tags[] = {kTagZlib, kTagLzma, kTagLzma2};
  for (uint32_t tag : tags) {
    // The tag's top byte becomes a character of the file name, so tags added here must differ in
    // that byte or one archive would replace another.
    const std::wstring path = folder + L"/archive" + static_cast<wchar_t>(tag >> 24) + L".exe";
    ArchiveWriterOptions options;
    options.formatTag = tag;
    options.path = path.c_str();
    options.stubPath = stub.c_str();
    options.volumeSizeLimit = tag == kTagLzma ? 50000 : 0;
    options.password = reinterpret_cast<const uint8_t*>("secret");
    options.passwordLength = 6;
    // ReadBack passes the same 99 when it opens the archive; change both together.
    options.setValue = 99;
    ArchiveWriterPtr writer;
    if (Status error = CreateArchiveWriter(options, writer)) return Fail("creating the archive", error);
    // Zeroes the fields not set below, so no leftover memory can make two runs differ.
    EntryHeader header{};
    header.id = 42;
    header.dataSize = data.size();
    header.lastWriteTime = kTime;
    if (Status error = AddArchiveData(*writer, header, data.data(), data.size())) return Fail("adding the entry", error);
    // Must come before ReadBack, which opens the archive again by its path.
    if (Status error = FinishArchiveWriter(*writer)) return Fail("finishing the archive", error);
    if (int failed = ReadBack(path, data)) return failed;
  }
  return 0;
}

int Run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: same_bytes_writer FOLDER STUB\n");
    return 2;
  }
#ifdef _WIN32
  RuntimeInit();
#endif
  // Seeded before anything is written, so that random values drawn from this generator repeat from
  // run to run. Keep the order of the writers below as well, since a different order could shift
  // the sequence.
  SetRandomSeed(0x1234567890ull);
  // Has to precede WriteDatabase, which creates records of these types.
  RegisterTypes(RecordTypeTable());
  const std::wstring folder = Widen(argv[1]);
  if (int failed = WriteContainer(folder)) return failed;
  if (int failed = WriteDatabase(folder)) return failed;
  return WriteArchives(folder, Widen(argv[2]));
}

}  // namespace
}  // namespace vel

int main(int argc, char** argv) { return vel::Run(argc, argv); }
