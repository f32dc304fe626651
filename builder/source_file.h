#pragma once
// A file the build reads: opened for reading (others may read and write it
// meanwhile), read forward in chunks. Windows: CreateFileW/ReadFile;
// POSIX: open/read/fstat on the path with '/' separators.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/status.h"

namespace vel::builder {

class SourceFile {
 public:
  SourceFile() = default;
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // sequential: the file is read once from start to end (a hint to the cache).
  Status Open(const std::wstring& path, bool sequential = true);
  // Up to size bytes; got 0 at the end of the file.
  Status Read(void* buffer, size_t size, size_t& got);
  // Fills the buffer unless the file ends first (got tells how far).
  Status ReadFull(void* buffer, size_t size, size_t& got);
  Status Size(uint64_t& size);

 private:
  intptr_t handle_ = -1;  // the HANDLE or the descriptor
};

}  // namespace vel::builder
