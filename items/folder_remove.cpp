#include "items/folder_remove.h"

#include <string_view>

#include "runtime/error.h"
#include "runtime/file_ops.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// Files that file browsers leave behind in the folders they show.
constexpr const wchar_t* kLitterFiles[] = {L".DS_Store", L"thumbs.db"};

bool IsAbsence(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A failed removal; Wine can fail on a Unix symbolic link without an error,
// which must not pass for success.
DWORD RemovalError() {
  DWORD error = EnsureError(ERROR_ACCESS_DENIED);
  return IsAbsence(error) ? 0 : error;
}

DWORD RemoveContents(const std::wstring& path, uint32_t mode) {
  WIN32_FIND_DATAW data;
  UniqueFindHandle find(FindFirstFileW(JoinPath(path, L"*").c_str(), &data));
  if (!find) {
    DWORD error = GetLastError();
    return IsAbsence(error) || error == ERROR_NO_MORE_FILES ? 0 : error;
  }
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring child = JoinPath(path, name);
    DWORD error = 0;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (mode & kRemoveTreeFiles) error = DeleteFileChecked(child);
    } else if (mode & kRemoveTreeSubfolders) {
      // A linked folder's target is not ours to empty: only the link goes.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = RemoveDirectoryW(child.c_str()) ? 0 : RemovalError();
      } else {
        error = RemoveFolderTree(child, mode);
      }
    }
    if (error) return error;
  } while (FindNextFileW(find.get(), &data));
  DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

DWORD RemoveTree(const std::wstring& path, uint32_t mode) {
  for (const wchar_t* name : kLitterFiles) DeleteFileChecked(JoinPath(path, name));
  if (mode & (kRemoveTreeFiles | kRemoveTreeSubfolders)) {
    if (DWORD error = RemoveContents(path, mode)) return error;
  }
  return RemoveDirectoryW(path.c_str()) ? 0 : RemovalError();
}

}  // namespace

DWORD RemoveFolderTree(const std::wstring& path, uint32_t mode) {
  DWORD error = path.empty() ? ERROR_INVALID_PARAMETER : RemoveTree(path, mode);
  if (error == 0) {
    TraceArgs(kTracePathRemoved, path.c_str());
  } else {
    TraceFormat(kTraceFolderRemoveFailed, path.c_str(), static_cast<unsigned long>(error));
  }
  return error;
}

}  // namespace vel
