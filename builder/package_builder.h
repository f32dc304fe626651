#pragma once
// Building a package: the project file is read, its payload scanned, the
// database and the resource container made, a copy of the runtime executable
// given the product's resources, and the archive appended to it (and written
// to "Disk%04u.vez" volumes when the project asks for them). Everything is
// written into a temporary folder beside the output and moved into place only
// when complete; a failed build leaves nothing behind.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

// How far a build is: called once the files are scanned and after each file
// is in the archive.
struct BuildProgress {
  size_t filesScanned = 0;
  uint64_t bytesTotal = 0;  // of the product's and stored files
  uint64_t bytesDone = 0;   // of those compressed into the archive so far
};
using BuildProgressCallback = std::function<void(const BuildProgress&)>;

struct BuildOptions {
  std::wstring projectPath;
  std::wstring outputPath = L"Setup.exe";
  std::wstring runtimePath;  // the runtime executable; empty: "Setup.exe" beside this program
  // Signing in two steps (tools/velbuild): stubOnly writes just the runtime
  // copy with the product's resources to the output; preparedStub takes such
  // a copy, signed since, as the executable the archive is appended to.
  bool stubOnly = false;
  std::wstring preparedStub;
  BuildProgressCallback progress;  // none: silent
};

struct BuildReport {
  std::vector<std::wstring> outputs;  // the files written, the setup program first
  size_t fileCount = 0;               // product files
  uint64_t payloadBytes = 0;          // their total size
  uint64_t packageBytes = 0;          // the size of all outputs
  uint32_t recordCount = 0;
};

// message: what went wrong, starting with the file it concerns.
Status BuildPackage(const BuildOptions& options, BuildReport& report, std::wstring& message);

// The runtime executable used when none is named.
std::wstring DefaultRuntimePath();

}  // namespace vel::builder
