#include "builder/build_inputs.h"

#include <cwchar>
#include <cstring>

#include "runtime/handles.h"

namespace vel::builder {
namespace {

// FILETIME ticks (100 ns since 1601) of the Unix epoch, and per second.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;
constexpr uint64_t kTicksPerSecond = 10000000ull;
// The latest time a FILETIME of the year 30827 can express, in seconds after 1970.
constexpr uint64_t kLatestEpochSeconds = (0x7FFFFFFFFFFFFFFFull - kUnixEpochTicks) / kTicksPerSecond;

uint64_t Time64(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }
FILETIME FileTime(uint64_t t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

std::wstring ErrorSuffix(DWORD error) { return L" (error " + std::to_wstring(error) + L")"; }

DWORD LastWriteOf(const std::wstring& path, FILETIME& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return GetLastError();
  time = data.ftLastWriteTime;
  return 0;
}

}  // namespace

DWORD ReadSourceDateEpoch(BuildClock& clock, std::wstring& message) {
  wchar_t text[32];
  DWORD n = GetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", text, 32);
  if (n == 0) return 0;
  bool digits = n < 32;
  uint64_t seconds = 0;
  for (DWORD i = 0; digits && i < n; ++i) {
    digits = text[i] >= L'0' && text[i] <= L'9' && seconds <= (kLatestEpochSeconds - (text[i] - L'0')) / 10;
    if (digits) seconds = seconds * 10 + static_cast<uint64_t>(text[i] - L'0');
  }
  if (!digits) {
    message = L"SOURCE_DATE_EPOCH must be the number of seconds since 1970-01-01 UTC";
    return ERROR_INVALID_DATA;
  }
  clock.time = kUnixEpochTicks + seconds * kTicksPerSecond;
  clock.fromEnvironment = true;
  return 0;
}

void NoteInputTime(BuildClock& clock, const FILETIME& lastWrite) {
  if (!clock.fromEnvironment && Time64(lastWrite) > clock.time) clock.time = Time64(lastWrite);
}

void SettleTimes(FileFacts& facts, const BuildClock& clock) {
  uint64_t written = Time64(facts.lastWriteTime);
  if (clock.fromEnvironment && written > clock.time) written = clock.time;
  facts.lastWriteTime = facts.creationTime = FileTime(written);
}

DWORD InputDigest::AddU64(uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return sha_.Add(bytes, sizeof bytes);
}

DWORD InputDigest::AddBytes(const void* data, size_t size) {
  if (DWORD error = AddU64(size)) return error;
  return sha_.Add(data, size);
}

DWORD InputDigest::AddText(const std::wstring& text) { return AddBytes(text.data(), text.size() * sizeof(wchar_t)); }

DWORD InputDigest::AddFacts(const FileFacts& facts) {
  for (uint64_t v : {facts.size, Time64(facts.creationTime), Time64(facts.lastWriteTime),
                     static_cast<uint64_t>(facts.attributes), facts.productVersion, facts.fileVersion})
    if (DWORD error = AddU64(v)) return error;
  return 0;
}

DWORD InputDigest::AddFile(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return GetLastError();
  Sha1Digest content{};
  uint64_t size = 0;
  if (DWORD error = DigestOfFile(file.get(), content, &size)) return error;
  if (DWORD error = AddU64(size)) return error;
  return sha_.Add(content.data(), content.size());
}

DWORD InputDigest::Finish(Sha1Digest& digest) { return sha_.Finish(digest); }

Guid PackageCodeFromDigest(const Sha1Digest& digest) {
  uint8_t b[16];
  std::memcpy(b, digest.data(), 16);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x50);  // version 5
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return GuidFromTextOrder(b);
}

uint64_t SeedFromDigest(const Sha1Digest& digest) {
  uint64_t seed = 0;
  for (int i = 0; i < 8; ++i) seed |= static_cast<uint64_t>(digest[16 + (i % 4)] ^ digest[i]) << (8 * i);
  return seed ? seed : 1;
}

DWORD DigestBuildInputs(const Project& project, const std::wstring& runtimePath, std::vector<PayloadFile>& files,
                        const std::vector<InputFile>& support, BuildClock& clock, Sha1Digest& digest,
                        std::wstring& message) {
  auto failed = [&message](const std::wstring& path, DWORD error) {
    message = path + L": cannot be read" + ErrorSuffix(error);
    return error;
  };
  FILETIME projectTime{};
  if (DWORD error = LastWriteOf(project.path, projectTime)) return failed(project.displayPath, error);
  NoteInputTime(clock, projectTime);
  for (const PayloadFile& f : files) NoteInputTime(clock, f.facts.lastWriteTime);
  for (const InputFile& s : support) NoteInputTime(clock, s.facts->lastWriteTime);
  for (const std::vector<ContainerFileSpec>* media : {&project.bitmaps, &project.richTexts, &project.icons})
    for (const ContainerFileSpec& m : *media) {
      // One that cannot be read fails the build where it is read, with its place in the project.
      FILETIME written{};
      if (LastWriteOf(ProjectPath(project, m.source), written) == 0) NoteInputTime(clock, written);
    }

  InputDigest d;
  d.AddText(L"VelBuild inputs 1");
  d.AddU64(clock.time);
  if (DWORD error = d.AddFile(project.path)) return failed(project.displayPath, error);
  if (DWORD error = d.AddFile(runtimePath)) {
    message = runtimePath + L": cannot read the runtime executable" + ErrorSuffix(error);
    return error;
  }
  for (PayloadFile& f : files) {
    SettleTimes(f.facts, clock);
    d.AddText(f.authoredName);
    d.AddText(JoinTarget(f.targetFolder, f.targetName));
    d.AddFacts(f.facts);
    DWORD error = f.contentKept ? d.AddBytes(f.content.data(), f.content.size()) : d.AddFile(f.sourcePath);
    if (error) return failed(project.displayPath + L": " + f.authoredName, error);
  }
  for (const InputFile& s : support) {
    SettleTimes(*s.facts, clock);
    d.AddFacts(*s.facts);
    if (DWORD error = d.AddFile(s.path)) return failed(s.path, error);
  }
  // The bitmaps, rich texts and icons of the resource container: their bytes
  // (the container holds no times of theirs).
  for (const std::vector<ContainerFileSpec>* media : {&project.bitmaps, &project.richTexts, &project.icons})
    for (const ContainerFileSpec& m : *media) {
      d.AddText(m.source);
      d.AddFile(ProjectPath(project, m.source));  // a failure fails the build later, at its place
    }
  return d.Finish(digest);
}

}  // namespace vel::builder
