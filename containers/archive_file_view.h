#pragma once
// A mapped view of the start of a file, for the archive's look at executables
// and volume files (the locator, the PE fields it saves).
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "runtime/handles.h"

namespace vel {

struct FileView {
  UniqueView view;
  uint8_t* data = nullptr;
  size_t size = 0;        // bytes mapped
  uint64_t fileSize = 0;  // the whole file
};

// Maps min(file size, maximum) bytes from the start (the whole file when
// maximum is 0), read-only or for writing. The file and mapping handles are
// closed at once; the view stays valid as long as out lives. An empty file
// cannot be mapped (the system's error).
DWORD MapFileStart(const wchar_t* path, bool writable, size_t maximum, FileView& out);

}  // namespace vel
