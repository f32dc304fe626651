/*
 * Reads environment variables through UTF-8 and joins relative paths to the current folder,
 * without folding "." or "..".
 */
#include "builder/process_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "builder/text_convert.h"

namespace vel::builder {

std::optional<std::wstring> EnvironmentVariable(const std::wstring& name) {
  if (name.empty()) return std::nullopt;
  const char* value = std::getenv(WideToUtf8(name).c_str());
  if (!value) return std::nullopt;
  return Utf8ToWide(value);
}

std::wstring FullPathOf(const std::wstring& path) {
  if (!path.empty() && (path[0] == L'/' || path[0] == L'\\')) return path;
  std::vector<char> folder(4096);
  // The buffer doubles after each failure; once it has reached 1 MiB the path is given back
  // unchanged.
  while (!getcwd(folder.data(), folder.size())) {
    if (folder.size() >= (1u << 20)) return path;
    folder.resize(folder.size() * 2);
  }
  std::wstring full = Utf8ToWide(folder.data());
  // The root folder already ends with a slash.
  if (full.empty() || full.back() != L'/') full += L'/';
  return full + path;
}

}  // namespace vel::builder
