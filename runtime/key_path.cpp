/*
 * Joins and splits backslash-separated paths in place, in the caller's string.
 */
#include "runtime/key_path.h"

namespace vel {

void AppendSubkey(std::wstring& path, std::wstring_view subkey) {
  if (!subkey.empty() && subkey.front() == L'\\') subkey.remove_prefix(1);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += subkey;
}

bool SplitLastSubkey(std::wstring& path, std::wstring* last) {
  if (path.empty()) return false;
  size_t slash = path.rfind(L'\\');
  // With no backslash the whole path is the last subkey: "A\B" leaves "A", while "A" leaves an
  // empty path.
  size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  if (last) last->assign(path, start, std::wstring::npos);
  path.resize(slash == std::wstring::npos ? 0 : slash);
  return true;
}

}  // namespace vel
