#pragma once
// Whole reads and writes on file handles.
#include <windows.h>

#include <cstddef>

namespace vel {

// Repeats ReadFile until n bytes arrived; a read of no bytes first gives 38
// (ERROR_HANDLE_EOF) with the count read so far in *got.
DWORD ReadFileFully(HANDLE file, void* buffer, size_t n, size_t* got);
// Repeats WriteFile; a write of no bytes gives 112 (ERROR_DISK_FULL).
DWORD WriteFileFully(HANDLE file, const void* buffer, size_t n);

}  // namespace vel
