#include "runtime/path_checks.h"

#include "runtime/char_class.h"

namespace vel {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Case folds A to Z only, as the system's device names are ASCII: the answer
// depends on no locale.
bool EqualsAscii(std::wstring_view text, const char* ascii) {
  size_t i = 0;
  for (; ascii[i]; ++i)
    if (i >= text.size() || ToLowerAscii(text[i]) != ToLowerAscii(static_cast<wchar_t>(ascii[i]))) return false;
  return i == text.size();
}

bool IsDeviceName(std::wstring_view name) {
  const std::wstring_view base = name.substr(0, name.find(L'.'));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsAscii(base, device)) return true;
  if (base.size() == 4 && base[3] >= L'1' && base[3] <= L'9')
    return EqualsAscii(base.substr(0, 3), "COM") || EqualsAscii(base.substr(0, 3), "LPT");
  return false;
}

}  // namespace

bool IsAbsoluteVolumePath(TextView path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) return true;
  if (path.size() < 5 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  if (path[2] == L'?' || path[2] == L'.') return false;  // device namespaces
  const size_t serverEnd = path.find_first_of(L"\\/", 2);
  if (serverEnd == std::wstring_view::npos || serverEnd == 2) return false;
  const size_t shareEnd = path.find_first_of(L"\\/", serverEnd + 1);
  const size_t shareLength = (shareEnd == std::wstring_view::npos ? path.size() : shareEnd) - serverEnd - 1;
  return shareLength > 0;
}

bool IsPlainFileName(TextView name) {
  if (name.empty() || name.size() > kMaxNameLength || name == L"." || name == L"..") return false;
  for (wchar_t c : name)
    if (c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
  if (name.back() == L'.' || name.back() == L' ') return false;
  return !IsDeviceName(name);
}

bool ClimbsOut(TextView path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.substr(start, end - start) == L"..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace vel
