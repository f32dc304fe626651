/*
 * Maps the start of a file into memory through the Windows file-mapping calls and fills a FileView
 * with the view, its length and the size of the whole file. A step that fails returns the system's
 * error at once, before out receives a view.
 */
#include "containers/archive_file_view.h"

#include <algorithm>

namespace vel {

DWORD MapFileStart(const wchar_t* path, bool writable, size_t maximum, FileView& out) {
  out = FileView{};
  DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  UniqueHandle file(CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return GetLastError();
  uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
  // With maximum 4096 a file of 10000 bytes gives 4096 and one of 300 bytes gives 300.
  uint64_t wanted = maximum ? std::min<uint64_t>(fileSize, maximum) : fileSize;
  if (wanted > SIZE_MAX) return ERROR_NOT_ENOUGH_MEMORY;
  UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return GetLastError();
  void* base = MapViewOfFile(mapping.get(), writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, static_cast<size_t>(wanted));
  if (!base) return GetLastError();
  out.view.reset(base);
  out.data = static_cast<uint8_t*>(base);
  out.size = static_cast<size_t>(wanted);
  out.fileSize = fileSize;
  return 0;
}

}  // namespace vel
