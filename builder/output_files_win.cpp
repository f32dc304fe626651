/*
 * Does the file system work for the outputs with the Win32 file API; failures come back as
 * GetLastError codes.
 */
#include <windows.h>

#include "builder/output_files.h"
#include "runtime/handles.h"

namespace vel::builder {

Status MakeFolder(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) ? 0 : GetLastError(); }

void RemoveFolderAndFiles(const std::wstring& path) {
  const std::wstring folder = path.empty() || path.back() == L'\\' ? path : path + L"\\";
  WIN32_FIND_DATAW data;
  UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &data));
  if (find) {
    do {
      std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(find.get(), &data));
  }
  // The search handle is closed first, since an open one can keep the folder from being removed.
  find.reset();
  RemoveDirectoryW(folder.c_str());
}

Status CopyFileForEditing(const std::wstring& from, const std::wstring& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return GetLastError();
  // CopyFileW carries the source's attributes over, so a read-only runtime would give a copy that
  // cannot be edited.
  SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  return 0;
}

Status MoveReplacing(const std::wstring& from, const std::wstring& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
}

uint32_t ProcessNumber() { return GetCurrentProcessId(); }

}  // namespace vel::builder
