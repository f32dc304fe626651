#include "runtime/path_sanitize.h"

#include "runtime/char_class.h"
#include "runtime/path_parts.h"

namespace vel {
namespace {

bool IsInvalid(wchar_t c, size_t position, unsigned flags) {
  switch (c) {
    case L'"':
    case L'|':
    case L'<':
    case L'>':
    case 0x7F:
      return true;
    case L'*':
    case L'?':
      return (flags & kSanitizeWildcards) != 0;
    case L':':
      return position != 1;
    default:
      return c < 32;
  }
}

}  // namespace

bool ContainsWildcard(TextView path) { return path.find_first_of(L"*?") != std::wstring_view::npos; }

size_t SanitizePath(std::wstring& path, unsigned flags, wchar_t substitute) {
  size_t out = 0;
  for (size_t in = 0; in < path.size(); ++in) {
    wchar_t c = path[in] == L'/' ? kPathSeparator : path[in];
    if (IsInvalid(c, in, flags)) {
      if (!(flags & kSanitizeReplace)) {
        path.erase(out, in - out);
        return out;
      }
      c = substitute;
    }
    if (IsPathSeparator(c) && out >= 2 && IsPathSeparator(path[out - 1])) continue;
    path[out++] = c;
  }
  path.resize(out);
  return std::wstring::npos;
}

}  // namespace vel
