/*
 * Settles the time of a build, brings the file times in line with it and hashes the inputs into
 * one SHA-1 digest, from which the package code and the random seed are derived.
 * ReadSourceDateEpoch has to run before DigestBuildInputs for the environment's time to count.
 * DigestBuildInputs then goes over the inputs twice: first to raise the clock to the newest of
 * them, then to digest them with the clock final. The order and form of what is digested decide
 * the result, so a change to either changes the package codes and seeds.
 */
#include "builder/build_inputs.h"

#include <cstring>

#include "builder/environment_value.h"
#include "runtime/utf16.h"

namespace vel::builder {
namespace {

// The latest time a FILETIME of the year 30827 can express, in seconds after 1970.
constexpr uint64_t kLatestEpochSeconds = (0x7FFFFFFFFFFFFFFFull - kUnixEpochTicks) / kTicksPerSecond;

std::wstring ErrorSuffix(Status error) { return L" (error " + std::to_wstring(error) + L")"; }

Status LastWriteOf(const std::wstring& path, uint64_t& time) {
  FileFacts facts;
  if (Status error = ReadPathFacts(path, facts)) return error;
  time = facts.lastWriteTime;
  return 0;
}

}  // namespace

Status ReadSourceDateEpoch(BuildClock& clock, std::wstring& message) {
  std::wstring text;
  // An empty variable counts as one that is not set.
  if (!EnvironmentValue(L"SOURCE_DATE_EPOCH", text) || text.empty()) return 0;
  const size_t n = text.size();
  bool digits = n < 32;
  uint64_t seconds = 0;
  for (size_t i = 0; digits && i < n; ++i) {
    // The bound is seconds * 10 + digit <= limit, rearranged so that nothing can overflow. With a
    // limit of 25 and seconds at 2, the digit 5 passes, as (25 - 5) / 10 is 2, while 6 fails, as
    // 19 / 10 is 1.
    digits = text[i] >= L'0' && text[i] <= L'9' && seconds <= (kLatestEpochSeconds - (text[i] - L'0')) / 10;
    if (digits) seconds = seconds * 10 + static_cast<uint64_t>(text[i] - L'0');
  }
  if (!digits) {
    message = L"SOURCE_DATE_EPOCH must be the number of seconds since 1970-01-01 UTC";
    return status::kInvalidData;
  }
  // The bound in the loop keeps this sum within the largest signed 64-bit value.
  clock.time = kUnixEpochTicks + seconds * kTicksPerSecond;
  clock.fromEnvironment = true;
  return 0;
}

// The clock only moves forward here, so the order in which inputs are noted does not matter.
void NoteInputTime(BuildClock& clock, uint64_t lastWrite) {
  if (!clock.fromEnvironment && lastWrite > clock.time) clock.time = lastWrite;
}

// With the environment's clock at 100, a file written at 150 gets 100 for both times and one
// written at 80 keeps 80 for both. The facts are changed in place.
void SettleTimes(FileFacts& facts, const BuildClock& clock) {
  uint64_t written = facts.lastWriteTime;
  if (clock.fromEnvironment && written > clock.time) written = clock.time;
  facts.lastWriteTime = facts.creationTime = written;
}

// The shifts fix the byte order as lowest first, so the digest does not depend on the machine.
Status InputDigest::AddU64(uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return sha_.Add(bytes, sizeof bytes);
}

// The length in front keeps neighbouring fields apart: "ab" then "c" digests differently from "a"
// then "bc".
Status InputDigest::AddBytes(const void* data, size_t size) {
  if (Status error = AddU64(size)) return error;
  return sha_.Add(data, size);
}

// As UTF-16 little-endian units, the bytes the Windows builder has always
// digested, so that both builders derive the same package code.
Status InputDigest::AddText(const std::wstring& text) {
  std::vector<uint8_t> units;
  AppendUtf16Le(units, text);
  return AddBytes(units.data(), units.size());
}

// The cast gives the list one element type, which the braces need.
Status InputDigest::AddFacts(const FileFacts& facts) {
  for (uint64_t v : {facts.size, facts.creationTime, facts.lastWriteTime,
                     static_cast<uint64_t>(facts.attributes), facts.productVersion, facts.fileVersion})
    if (Status error = AddU64(v)) return error;
  return 0;
}

// Adds the size and the SHA-1 of the content, not the content itself.
Status InputDigest::AddFile(const std::wstring& path) {
  Sha1Digest content{};
  uint64_t size = 0;
  if (Status error = DigestOfPath(path, content, &size)) return error;
  if (Status error = AddU64(size)) return error;
  return sha_.Add(content.data(), content.size());
}

Status InputDigest::Finish(Sha1Digest& digest) { return sha_.Finish(digest); }

// Takes the first 16 of the 20 digest bytes and overwrites the version and variant bits: 0xAB in
// byte 6 becomes 0x5B, and 0xFF in byte 8 becomes 0xBF.
Guid PackageCodeFromDigest(const Sha1Digest& digest) {
  uint8_t b[16];
  std::memcpy(b, digest.data(), 16);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x50);  // version 5
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return GuidFromTextOrder(b);
}

uint64_t SeedFromDigest(const Sha1Digest& digest) {
  uint64_t seed = 0;
  // Digest bytes 16 to 19, which the package code leaves out, are used twice over, each combined
  // with one of the first eight. For i = 5 that is digest[17] ^ digest[5], placed at bit 40.
  for (int i = 0; i < 8; ++i) seed |= static_cast<uint64_t>(digest[16 + (i % 4)] ^ digest[i]) << (8 * i);
  // The seed is never 0.
  return seed ? seed : 1;
}

Status DigestBuildInputs(const Project& project, const std::wstring& runtimePath, std::vector<PayloadFile>& files,
                        const std::vector<InputFile>& support, BuildClock& clock, Sha1Digest& digest,
                        std::wstring& message) {
  // Hands the error back, so that a caller can set the message and return in one statement.
  auto failed = [&message](const std::wstring& path, Status error) {
    message = path + L": cannot be read" + ErrorSuffix(error);
    return error;
  };
  uint64_t projectTime = 0;
  if (Status error = LastWriteOf(project.path, projectTime)) return failed(project.displayPath, error);
  NoteInputTime(clock, projectTime);
  for (const PayloadFile& f : files) NoteInputTime(clock, f.facts.lastWriteTime);
  for (const InputFile& s : support) NoteInputTime(clock, s.facts->lastWriteTime);
  for (const std::vector<ContainerFileSpec>* media : {&project.bitmaps, &project.richTexts, &project.icons})
    for (const ContainerFileSpec& m : *media) {
      // One that cannot be read fails the build where it is read, with its place in the project.
      uint64_t written = 0;
      if (LastWriteOf(ProjectPath(project, m.source), written) == 0) NoteInputTime(clock, written);
    }

  InputDigest d;
  d.AddText(L"VelBuild inputs 1");
  // The same files built under another SOURCE_DATE_EPOCH get another package code.
  d.AddU64(clock.time);
  if (Status error = d.AddFile(project.path)) return failed(project.displayPath, error);
  if (Status error = d.AddFile(runtimePath)) {
    message = runtimePath + L": cannot read the runtime executable" + ErrorSuffix(error);
    return error;
  }
  for (PayloadFile& f : files) {
    // Settling comes before AddFacts, so that a file's original creation time has no influence on
    // the digest.
    SettleTimes(f.facts, clock);
    d.AddText(f.authoredName);
    d.AddText(JoinTarget(f.targetFolder, f.targetName));
    d.AddFacts(f.facts);
    // A file whose content is held in memory is digested from there, without reading its source
    // path.
    Status error = f.contentKept ? d.AddBytes(f.content.data(), f.content.size()) : d.AddFile(f.sourcePath);
    if (error) return failed(project.displayPath + L": " + f.authoredName, error);
  }
  for (const InputFile& s : support) {
    SettleTimes(*s.facts, clock);
    d.AddFacts(*s.facts);
    if (Status error = d.AddFile(s.path)) return failed(s.path, error);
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
