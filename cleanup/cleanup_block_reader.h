#pragma once
// Reading the environment block that the setup program hands to VelDel.exe:
//   "I=" <process id in decimal> <flag "B" or "U"> "P=" <first path>
//   "P=" <further path>            (one string each)
//   ""                             (the block's closing empty string)
// A path may begin with "*" (delete with retries). The helper has no language
// runtime, so this header holds plain loops only; the block comes from the
// system and always ends with its empty string, which bounds every walk.
#include <windows.h>

namespace vel {

struct CleanupBlockHeader {
  DWORD processId;        // the setup process; 0 when no digits follow "I="
  bool reboot;            // flag "B": schedule what cannot go for the next restart
  const wchar_t* entries; // directly after the flag: the first path entry
};

// 0, or ERROR_INVALID_PARAMETER when the first string does not begin with "I="
// or its digits overflow a process ID (they could only name some other process).
inline DWORD ReadCleanupBlockHeader(const wchar_t* block, CleanupBlockHeader* header) {
  if (block[0] != L'I' || block[1] != L'=') return ERROR_INVALID_PARAMETER;
  const wchar_t* at = block + 2;
  unsigned long long id = 0;
  for (; *at >= L'0' && *at <= L'9'; ++at) {
    id = id * 10 + static_cast<unsigned>(*at - L'0');
    if (id > 0xFFFFFFFFull) return ERROR_INVALID_PARAMETER;
  }
  header->processId = static_cast<DWORD>(id);
  header->reboot = *at == L'B';
  // The flag cell is stepped over whatever it holds; when it is the first
  // string's NUL, the walk simply starts at the second string.
  header->entries = at + 1;
  return 0;
}

// Calls visit(text) with what follows "P=" in every string from `at` up to the
// block's empty string, in block order; strings of any other form are skipped.
template <typename Visit>
void ForEachCleanupPath(const wchar_t* at, Visit&& visit) {
  while (*at != 0) {
    if (at[0] == L'P' && at[1] == L'=') visit(at + 2);
    while (*at != 0) ++at;
    ++at;
  }
}

// A path entry's text: "*" in front asks for retries and is not part of the path.
struct CleanupPath {
  const wchar_t* path;
  bool retry;
};

inline CleanupPath SplitRetryMarker(const wchar_t* text) {
  if (text[0] == L'*') return {text + 1, true};
  return {text, false};
}

}  // namespace vel
