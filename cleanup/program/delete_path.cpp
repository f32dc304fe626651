#include "cleanup/program/delete_path.h"

#include "cleanup/cleanup_block_reader.h"

namespace vel {

namespace {

// With "*" the waits between attempts are 500, 1000, 2000 and 4000 ms: the
// setup program's own file and folder are released only as its process ends.
constexpr DWORD kFirstRetryDelay = 500;
constexpr DWORD kLastRetryDelay = 4000;

bool CountsAsGone(DWORD error) {
  return error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

void DeleteCleanupPath(const wchar_t* text, bool reboot) {
  const CleanupPath entry = SplitRetryMarker(text);
  DWORD delay = entry.retry ? kFirstRetryDelay : 0;

  const DWORD attributes = GetFileAttributesW(entry.path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  const DWORD kept = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  if (kept != attributes) SetFileAttributesW(entry.path, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);

  // RemoveDirectoryW takes only an empty folder, and a link to a folder goes
  // as the link: nothing beyond the named path is ever deleted.
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  for (;;) {
    if (folder ? RemoveDirectoryW(entry.path) : DeleteFileW(entry.path)) return;
    if (CountsAsGone(GetLastError())) return;
    if (delay < 1 || delay > kLastRetryDelay) break;
    Sleep(delay);
    delay *= 2;
  }
  if (reboot) MoveFileExW(entry.path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace vel
