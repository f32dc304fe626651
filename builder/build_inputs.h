#pragma once
// What makes two builds of the same inputs the same bytes: one build time for
// every time the builder makes itself (SOURCE_DATE_EPOCH, else the newest
// input file's last-write time), file times settled against it, and a package
// code and random seed that follow from a digest of the inputs.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/file_digest.h"
#include "builder/payload_files.h"
#include "builder/project_model.h"
#include "runtime/random.h"
#include "runtime/status.h"

namespace vel::builder {

struct BuildClock {
  uint64_t time = 0;             // file time (100 ns since 1601, UTC)
  bool fromEnvironment = false;  // SOURCE_DATE_EPOCH gave it
};

// SOURCE_DATE_EPOCH: decimal seconds since 1970-01-01 UTC. Not set: the clock
// stays as it is. A value that is not such a number fails with 13 and a message.
Status ReadSourceDateEpoch(BuildClock& clock, std::wstring& message);

// Without SOURCE_DATE_EPOCH the clock follows the newest input.
void NoteInputTime(BuildClock& clock, uint64_t lastWrite);

// The creation time of a copy on another machine is the time of the copy, so
// only the last-write time is kept (as both); with SOURCE_DATE_EPOCH a time
// later than it is brought back to it (a fresh checkout's files are all
// newer than the release they belong to).
void SettleTimes(FileFacts& facts, const BuildClock& clock);

// SHA-1 over what a build reads: texts, facts and bytes, each with its length.
class InputDigest {
 public:
  Status AddText(const std::wstring& text);
  Status AddFacts(const FileFacts& facts);
  Status AddBytes(const void* data, size_t size);
  Status AddFile(const std::wstring& path);  // the file's bytes
  Status AddU64(uint64_t value);
  Status Finish(Sha1Digest& digest);

 private:
  Sha1 sha_;
};

// A GUID in the name-based layout (version 5, RFC 4122 variant) from the digest.
Guid PackageCodeFromDigest(const Sha1Digest& digest);
// The random seed of the build (check blocks, record tables) from the digest.
uint64_t SeedFromDigest(const Sha1Digest& digest);

// The seed of one build, in force from construction to destruction; the
// process's own seed comes back afterwards.
class BuildSeed {
 public:
  explicit BuildSeed(uint64_t seed) : previous_(SetRandomSeed(seed)) {}
  ~BuildSeed() { RestoreRandomSeed(previous_); }
  BuildSeed(const BuildSeed&) = delete;
  BuildSeed& operator=(const BuildSeed&) = delete;

 private:
  RandomSeedState previous_;
};

// A support file of the package with the facts its entry carries.
struct InputFile {
  std::wstring path;
  FileFacts* facts;
};

// Settles the build's clock and every file's times, and digests the project
// file, the runtime executable and every packaged file (name, target, facts,
// bytes). message names the file that could not be read.
Status DigestBuildInputs(const Project& project, const std::wstring& runtimePath, std::vector<PayloadFile>& files,
                        const std::vector<InputFile>& support, BuildClock& clock, Sha1Digest& digest,
                        std::wstring& message);

}  // namespace vel::builder
