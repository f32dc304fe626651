#include "runtime/path_resolve.h"

#include <windows.h>

#include <vector>

#include "runtime/char_class.h"

namespace vel {
namespace {

// A to Z fold to lower case and both separators count as one.
wchar_t FoldForCompare(wchar_t c) { return IsPathSeparator(c) ? kPathSeparator : ToLowerAscii(c); }

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldForCompare(a[i]) != FoldForCompare(b[i])) return false;
  }
  return true;
}

// The non-empty components after the root.
std::vector<std::wstring_view> Components(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  size_t i = PathRootEnd(path);
  while (i < path.size()) {
    while (i < path.size() && IsPathSeparator(path[i])) ++i;
    if (i == path.size()) break;
    size_t end = NextSeparator(path, i);
    parts.push_back(path.substr(i, end - i));
    i = end;
  }
  return parts;
}

bool CompareEqual(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool ShortName(const std::wstring& path, std::wstring& out) {
  DWORD need = GetShortPathNameW(path.c_str(), nullptr, 0);
  for (int attempt = 0; attempt < 3 && need != 0; ++attempt) {
    out.assign(need, L'\0');
    DWORD got = GetShortPathNameW(path.c_str(), out.data(), need);
    if (got == 0) return false;
    if (got < need) {
      out.resize(got);
      return true;
    }
    need = got;  // the name grew in between: try again with the new size
  }
  return false;
}

}  // namespace

std::wstring FullPath(TextView path, size_t cells) {
  std::wstring source(path);
  auto unchanged = [&] {
    if (cells != kUnboundedCells && cells > 0 && source.size() > cells - 1) source.resize(cells - 1);
    if (cells == 0) source.clear();
    return source;
  };
  DWORD need = GetFullPathNameW(source.c_str(), 0, nullptr, nullptr);
  for (int attempt = 0; attempt < 3 && need != 0; ++attempt) {
    if (cells != kUnboundedCells && need > cells) break;
    std::wstring full(need, L'\0');
    DWORD got = GetFullPathNameW(source.c_str(), need, full.data(), nullptr);
    if (got == 0) break;
    if (got < need) {
      full.resize(got);
      return full;
    }
    need = got;
  }
  return unchanged();
}

bool SamePath(TextView a, TextView b) {
  std::wstring first(a), second(b);
  if (CompareEqual(first, second)) return true;
  std::wstring shortFirst, shortSecond;
  return ShortName(first, shortFirst) && ShortName(second, shortSecond) && CompareEqual(shortFirst, shortSecond);
}

std::wstring RelativePath(TextView base, TextView target) {
  if (target.empty()) return {};
  // "\dir" and "dir" share the empty root but are not relative to each other.
  if (!SameIgnoringCase(PathRoot(base), PathRoot(target)) ||
      (!base.empty() && IsPathSeparator(base[0])) != IsPathSeparator(target[0])) {
    return std::wstring(target);
  }
  std::vector<std::wstring_view> from = Components(base);
  std::vector<std::wstring_view> to = Components(target);
  size_t common = 0;
  while (common < from.size() && common < to.size() && SameIgnoringCase(from[common], to[common])) ++common;
  std::wstring result;
  for (size_t i = common; i < from.size(); ++i) AppendPathPart(result, L"..");
  for (size_t i = common; i < to.size(); ++i) AppendPathPart(result, to[i]);
  return result;
}

}  // namespace vel
