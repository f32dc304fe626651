/*
 * Takes the folder from the environment variable when it holds one, else cuts the path of the
 * running executable after its last slash.
 */
#include <unistd.h>

#include "builder/builder_location.h"
#include "builder/environment_value.h"
#include "builder/utf8_text.h"

namespace vel::builder {

std::wstring BuilderFolder() {
  std::wstring folder;
  if (EnvironmentValue(kRuntimeDirVariable, folder) && !folder.empty()) {
    if (folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
    return folder;
  }
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  // readlink cuts a long path without an error, so a full buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= self.size()) return {};
  self.resize(static_cast<size_t>(n));
  if (!DecodeUtf8(self, folder)) return {};
  const size_t slash = folder.find_last_of(L'/');
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

}  // namespace vel::builder
