/*
 * Creates a folder path component by component, empties and removes folder trees, and measures a
 * volume's space. CreateFolderPath walks down from the root, reporting each step, and then
 * test-opens the folder where the walk ended; CreateParentFolder runs the same walk on a file's
 * parent. RemoveFolder works depth first, since RemoveDirectoryW takes only empty folders.
 */
#include "runtime/folder_ops.h"

#include "runtime/char_class.h"
#include "runtime/error.h"
#include "runtime/file_ops.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/system_library.h"

namespace vel {
namespace {

bool IsAbsence(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// After a failed RemoveDirectoryW: absence is success. Wine fails on a Unix
// symbolic link without setting an error, which must not pass for success.
DWORD RemovalError() {
  DWORD error = EnsureError(ERROR_ACCESS_DENIED);
  return IsAbsence(error) ? 0 : error;
}

// A folder to open: a bare root needs its separator ("C:" alone would be the
// current folder of drive C), and an empty path is the current folder.
std::wstring OpenableFolder(std::wstring folder) {
  if (folder.empty()) return L".";
  if (PathRootEnd(folder) == folder.size()) AddTrailingSeparator(folder);
  return folder;
}

}  // namespace

DWORD CreateFolderPath(TextView path, unsigned flags, const FolderCallback& callback) {
  // One of the 260 cells is left for the terminator, so at most 259 characters stay; the rest is
  // dropped without an error.
  std::wstring work(path.substr(0, kFolderPathCells - 1));
  RemoveTrailingSeparators(work);
  if (work.empty()) return 0;
  auto report = [&](const std::wstring& at, int code) {
    if (callback) callback(at, code);
  };

  std::wstring folder = work;  // the folder the tests apply to
  // The end of the part already walked: the root at first, then the last component found or
  // created.
  size_t done = PathRootEnd(work);
  size_t next = done;
  while (next < work.size()) {
    while (next < work.size() && IsPathSeparator(work[next])) ++next;
    if (next == work.size()) break;
    size_t end = NextSeparator(work, next);
    std::wstring current = work.substr(0, end);
    bool last = end == work.size();
    bool created = false;
    DWORD attributes = GetFileAttributesW(current.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      if (!(flags & kFolderCreate)) {
        report(current, kFolderStepMissing);
        if (!(flags & kFolderTolerateMissingTestWrite)) return error;
        // For C:\a\b with only C:\a present, this leaves C:\a for the tests below.
        folder = work.substr(0, done);
        break;
      }
      if (!CreateDirectoryW(current.c_str(), nullptr)) {
        error = GetLastError();
        report(current, kFolderStepCreateFailed);
        return error;
      }
      created = true;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      report(current, kFolderStepNotAFolder);
      return ERROR_FILE_EXISTS;
    }
    // With C:\a present and C:\a\b missing, creating reports C:\a with 1 and C:\a\b with 2: a
    // final folder just created counts as created, not as last.
    report(current, created ? kFolderStepCreated : last ? kFolderStepLast : kFolderStepExists);
    done = next = end;
  }

  std::wstring openable = OpenableFolder(folder);
  if (flags & kFolderTestRead) {
    if (DWORD error = TestOpen(openable, FILE_READ_DATA)) {
      report(folder, kFolderStepNotReadable);
      return error;
    }
  }
  if (flags & kFolderTolerateMissingTestWrite) {
    // On a folder these bits are the rights to add files and to add subfolders, so the test needs
    // no trial file.
    if (DWORD error = TestOpen(openable, FILE_WRITE_DATA | FILE_APPEND_DATA)) {
      report(folder, kFolderStepNotWritable);
      return error;
    }
  }
  return 0;
}

DWORD CreateParentFolder(TextView filePath) {
  std::wstring folder(filePath);
  CutToParent(folder);
  return CreateFolderPath(folder, kFolderCreate);
}

DWORD RemoveFolder(const std::wstring& path, unsigned flags) {
  if (flags & kRemoveFolderFiles) {
    WIN32_FIND_DATAW data;
    UniqueFindHandle find(FindFirstFileW(JoinPath(path, L"*").c_str(), &data));
    if (!find) {
      DWORD error = GetLastError();
      // A missing folder falls through to the end, where kRemoveFolderKeep or RemovalError makes
      // it a success.
      if (!IsAbsence(error)) return error;
    } else {
      do {
        std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring child = JoinPath(path, name);
        DWORD error = 0;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
          error = DeleteFileChecked(child);
        } else if (flags & kRemoveFolderSubfolders) {
          if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // With kRemoveFolderKeep among the flags the subfolders are kept as well: their files
            // go and the folder tree stays.
            error = RemoveFolder(child, flags);
          } else if (!(flags & kRemoveFolderKeep) && !RemoveDirectoryW(child.c_str())) {
            // A link's target is not ours to empty: only the link goes.
            error = RemovalError();
          }
        }
        if (error) return error;
      } while (FindNextFileW(find.get(), &data));
      // FindNextFileW returns false both at the end of the listing and on a failure; the error
      // value tells them apart.
      DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) return error;
    }
  }
  if (flags & kRemoveFolderKeep) return 0;
  // The search handle is closed by now, its scope having ended above. A subfolder left in place
  // for want of kRemoveFolderSubfolders makes this call fail.
  return RemoveDirectoryW(path.c_str()) ? 0 : RemovalError();
}

DWORD DiskFreeSpaceClassic(const wchar_t* root, DiskSpace& space) {
  space = {};
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
    return GetLastError();
  }
  // Widened before multiplying so that the products are formed in 64 bits: 8 sectors of 512 bytes
  // make 4096, and 2621440 such clusters make 10737418240 bytes, beyond 32 bits.
  uint64_t cluster = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
  space.total = cluster * totalClusters;
  space.freeToCaller = space.totalFree = cluster * freeClusters;
  return 0;
}

DWORD DiskFreeSpace(TextView path, DiskSpace& space) {
  space = {};
  std::wstring root(PathRoot(path));
  AddTrailingSeparator(root);
  const wchar_t* rootArgument = root.empty() ? nullptr : root.c_str();
  using FreeSpaceEx = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  // Looked up once and kept; kernel32 is loaded in every Windows process, so its module handle
  // needs no LoadLibrary.
  static const FreeSpaceEx freeSpaceEx =
      ResolveExportAs<FreeSpaceEx>(GetModuleHandleW(L"kernel32.dll"), "GetDiskFreeSpaceExW");
  if (!freeSpaceEx) return DiskFreeSpaceClassic(rootArgument, space);
  ULARGE_INTEGER toCaller{}, total{}, totalFree{};
  if (!freeSpaceEx(rootArgument, &toCaller, &total, &totalFree)) return GetLastError();
  space.freeToCaller = toCaller.QuadPart;
  space.total = total.QuadPart;
  space.totalFree = totalFree.QuadPart;
  return 0;
}

}  // namespace vel
