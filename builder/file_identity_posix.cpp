/*
 * Takes a path's identity from stat, leaving it unknown on failure; the name filter stores nothing
 * and passes every input.
 */
#include <sys/stat.h>

#include "builder/file_identity.h"
#include "runtime/posix_io.h"

namespace vel::builder {

FileIdentity IdentityOf(const std::wstring& path) {
  struct stat s{};
  if (stat(NativePath(path).c_str(), &s) != 0) return {};
  return {static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino), true};
}

OutputNameFilter::OutputNameFilter(const std::wstring&) {}

bool OutputNameFilter::MayBe(const std::wstring&) const { return true; }

}  // namespace vel::builder
