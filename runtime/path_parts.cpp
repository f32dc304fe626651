#include "runtime/path_parts.h"

#include "runtime/char_class.h"
#include "runtime/string_parts.h"

namespace vel {

size_t PathRootEnd(TextView path) {
  if (path.size() >= 2 && path[1] == L':') return 2;
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    size_t serverEnd = NextSeparator(path, 2);
    if (serverEnd == path.size()) return serverEnd;
    return NextSeparator(path, serverEnd + 1);
  }
  return 0;
}

std::wstring_view PathRoot(TextView path) { return path.substr(0, PathRootEnd(path)); }

std::wstring CutAfterRoot(std::wstring& path) {
  size_t end = PathRootEnd(path);
  size_t rest = end;
  while (rest < path.size() && IsPathSeparator(path[rest])) ++rest;
  std::wstring tail = path.substr(rest);
  path.resize(end);
  return tail;
}

bool PathHasRoot(TextView path) {
  return (!path.empty() && IsPathSeparator(path[0])) || (path.size() >= 2 && path[1] == L':');
}

size_t NextSeparator(TextView path, size_t from) {
  for (size_t i = from; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) return i;
  }
  return path.size();
}

bool CutToParent(std::wstring& path, std::wstring* lastPart) {
  size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    if (lastPart) *lastPart = std::move(path);
    path.clear();
    return false;
  }
  if (lastPart) lastPart->assign(path, cut + 1);
  path.resize(cut);
  return true;
}

void RemoveTrailingSeparators(std::wstring& path) {
  size_t n = path.size();
  while (n > 0 && IsPathSeparator(path[n - 1])) --n;
  path.resize(n);
}

bool AddTrailingSeparator(std::wstring& path, size_t cells) {
  if (path.empty() || IsPathSeparator(path.back())) return false;
  if (cells != kUnboundedCells && path.size() + 2 > cells) return false;
  path.push_back(kPathSeparator);
  return true;
}

void AppendPathPart(std::wstring& path, std::wstring_view part, std::wstring_view suffix) {
  size_t skip = 0;
  while (skip < part.size() && IsPathSeparator(part[skip])) ++skip;
  part.remove_prefix(skip);
  if (!part.empty() && !path.empty() && !IsPathSeparator(path.back())) path.push_back(kPathSeparator);
  path.append(part);
  path.append(suffix);
}

std::wstring JoinPath(std::wstring_view path, std::wstring_view part, std::wstring_view suffix) {
  std::wstring result(path);
  AppendPathPart(result, part, suffix);
  return result;
}

std::wstring ReplaceExtension(TextView path, std::wstring_view extension) {
  std::wstring_view old = FileExtension(path);
  std::wstring result(path.substr(0, path.size() - old.size()));
  result.append(extension);
  return result;
}

}  // namespace vel
