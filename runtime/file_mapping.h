#pragma once
// Whole or partial files mapped into memory. The file and mapping handles are
// closed as soon as the view exists; the view lives until UnmapFile or the end
// of its MappedFile.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/handles.h"

namespace vel {

struct MappedFile {
  UniqueView view;           // the mapped base (the offset rounded down to the allocation granularity)
  uint8_t* data = nullptr;  // the byte at the requested offset
  size_t size = 0;
};

// protection: PAGE_READONLY (file opened for reading), PAGE_READWRITE or
// PAGE_WRITECOPY (opened for reading and writing); the file is shared for
// reading only. Maps min(bytes from offset to the end, maximum) bytes, the rest
// of the file when maximum is 0. A range of no bytes gives an empty MappedFile
// and success; an offset beyond the end gives 87.
DWORD MapFile(const std::wstring& path, DWORD protection, uint64_t maximum, uint64_t offset, MappedFile& out);
void UnmapFile(MappedFile& file);

}  // namespace vel
