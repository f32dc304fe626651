/*
 * Maps part of a file into memory and releases it again. MapFile derives the access rights from
 * the page protection, limits the range to the end of the file and maps from an aligned offset;
 * the MappedFile then holds the view for unmapping and a data pointer to the byte asked for.
 */
#include "runtime/file_mapping.h"

#include <algorithm>

namespace vel {

DWORD MapFile(const std::wstring& path, DWORD protection, uint64_t maximum, uint64_t offset, MappedFile& out) {
  // Released first, so a failure below leaves out empty.
  UnmapFile(out);
  DWORD access = 0, viewAccess = 0;
  switch (protection) {
    case PAGE_READONLY:
      access = GENERIC_READ;
      viewAccess = FILE_MAP_READ;
      break;
    case PAGE_READWRITE:
      access = GENERIC_READ | GENERIC_WRITE;
      viewAccess = FILE_MAP_WRITE;
      break;
    case PAGE_WRITECOPY:
      access = GENERIC_READ | GENERIC_WRITE;
      viewAccess = FILE_MAP_COPY;
      break;
    default:
      return ERROR_INVALID_PARAMETER;
  }
  UniqueHandle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return GetLastError();
  LARGE_INTEGER fileSize{};
  if (!GetFileSizeEx(file.get(), &fileSize)) return GetLastError();
  uint64_t size = static_cast<uint64_t>(fileSize.QuadPart);
  if (offset > size) return ERROR_INVALID_PARAMETER;
  uint64_t length = size - offset;
  if (maximum != 0) length = std::min(length, maximum);
  if (length == 0) return 0;  // an empty file cannot be mapped; there is nothing to see either
  if (length > SIZE_MAX) return ERROR_NOT_ENOUGH_MEMORY;

  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  // A view must start at a multiple of the allocation granularity. With 65536 and offset 70000,
  // base is 65536 and lead is 4464, so data points 4464 bytes into the view.
  uint64_t base = offset - offset % system.dwAllocationGranularity;
  UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, protection, 0, 0, nullptr));
  if (!mapping) return GetLastError();
  size_t lead = static_cast<size_t>(offset - base);
  void* view = MapViewOfFile(mapping.get(), viewAccess, static_cast<DWORD>(base >> 32), static_cast<DWORD>(base),
                             lead + static_cast<size_t>(length));
  if (!view) return GetLastError();
  // The view stays valid after the file and mapping handles are closed.
  out.view.reset(view);
  out.data = static_cast<uint8_t*>(view) + lead;
  out.size = static_cast<size_t>(length);
  return 0;
}

void UnmapFile(MappedFile& file) {
  file.view.reset();
  file.data = nullptr;
  file.size = 0;
}

}  // namespace vel
