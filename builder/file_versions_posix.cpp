#include "builder/file_versions.h"

namespace vel::builder {

// The version resource is read from the PE file's own resource section by
// the portable PE reader once it is there; until then a PE payload file is
// refused rather than packaged without its versions (which would let a
// newer file be replaced by an older one at install time).
Status ReadFileVersions(const std::wstring&, uint64_t& productVersion, uint64_t& fileVersion) {
  productVersion = fileVersion = 0;
  return status::kCallNotImplemented;
}

}  // namespace vel::builder
