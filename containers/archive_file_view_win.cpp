/*
 * Implements the mapped file view on Windows: the file is opened, measured and mapped, and a
 * failing call's GetLastError value becomes the Status. The file and mapping handles close when
 * MapFileStart returns, while the view keeps the mapping alive until FileViewRelease unmaps it.
 */
#include <windows.h>

#include <algorithm>

#include "containers/archive_file_view.h"
#include "runtime/handles.h"

namespace vel {

void FileViewRelease::operator()(uint8_t* base) const {
  if (base) UnmapViewOfFile(base);
}

Status MapFileStart(const wchar_t* path, bool writable, size_t maximum, FileView& out) {
  out = FileView{};
  DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  UniqueHandle file(CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return GetLastError();
  uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
  uint64_t wanted = maximum ? std::min<uint64_t>(fileSize, maximum) : fileSize;
  if (wanted > SIZE_MAX) return status::kNotEnoughMemory;
  // A maximum size of 0, 0 takes the file's current size; for an empty file the call fails with
  // ERROR_FILE_INVALID.
  UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return GetLastError();
  void* base = MapViewOfFile(mapping.get(), writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, static_cast<size_t>(wanted));
  if (!base) return GetLastError();
  out.view = MappedView(static_cast<uint8_t*>(base), FileViewRelease{static_cast<size_t>(wanted)});
  out.data = out.view.get();
  out.size = static_cast<size_t>(wanted);
  out.fileSize = fileSize;
  return 0;
}

Status FlushFileView(const FileView& file) {
  // Length 0 flushes from the base address to the end of the mapping.
  if (!FlushViewOfFile(file.data, 0)) return GetLastError();
  return 0;
}

Status FileIsReadOnly(const wchar_t* path, bool& readOnly) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return 0;
}

Status DeleteArchiveFile(const wchar_t* path) {
  if (!DeleteFileW(path)) return GetLastError();
  return 0;
}

}  // namespace vel
