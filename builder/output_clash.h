#pragma once
// Whether a file the build is about to write is one of the files it reads:
// "-o" naming the project file, a payload file or the runtime would replace
// it with the package.
#include <string>
#include <vector>

namespace vel::builder {

struct BuildInput {
  std::wstring path;
  std::wstring what;  // "the project file", "payload file", ...
};

// The first input that is the same file as output (the same file system
// object, whatever name, case or short form reaches it); null when none.
const BuildInput* InputAtOutput(const std::wstring& output, const std::vector<BuildInput>& inputs);

}  // namespace vel::builder
