/*
 * Joins a relative path to the current folder without folding its parts, returning it unchanged if
 * that folder cannot be had.
 */
#include "builder/full_path.h"

#include <unistd.h>

#include <vector>

#include "builder/utf8_text.h"

namespace vel::builder {

std::wstring FullPathOf(const std::wstring& path) {
  if (!path.empty() && (path[0] == L'/' || path[0] == L'\\')) return path;
  std::vector<char> folder(4096);
  while (!getcwd(folder.data(), folder.size())) {
    // Any getcwd failure doubles the buffer, so this bound ends the loop.
    if (folder.size() >= (1u << 20)) return path;
    folder.resize(folder.size() * 2);
  }
  std::wstring full;
  if (!DecodeUtf8(folder.data(), full)) return path;
  if (full.empty() || full.back() != L'/') full += L'/';
  return full + path;
}

}  // namespace vel::builder
