/*
 * Moves a whole buffer to or from a file handle, repeating the system call until the count is
 * reached, the call fails or it moves nothing.
 */
#include "runtime/file_io.h"

#include <algorithm>

namespace vel {

namespace {
constexpr size_t kMaxChunk = 0x40000000;  // ReadFile/WriteFile take 32-bit counts
}

DWORD ReadFileFully(HANDLE file, void* buffer, size_t n, size_t* got) {
  auto* out = static_cast<BYTE*>(buffer);
  size_t total = 0;
  DWORD error = 0;
  while (total < n) {
    // 0x60000000 bytes are requested as 0x40000000 and then 0x20000000; after a short transfer the
    // next request covers what is left.
    DWORD chunk = static_cast<DWORD>(std::min(n - total, kMaxChunk));
    DWORD read = 0;
    if (!ReadFile(file, out + total, chunk, &read, nullptr)) {
      error = GetLastError();
      break;
    }
    if (read == 0) {
      error = ERROR_HANDLE_EOF;
      break;
    }
    total += read;
  }
  // Set on failure too, so the caller knows how much of the buffer is filled.
  if (got) *got = total;
  return error;
}

DWORD WriteFileFully(HANDLE file, const void* buffer, size_t n) {
  const auto* in = static_cast<const BYTE*>(buffer);
  size_t total = 0;
  while (total < n) {
    DWORD chunk = static_cast<DWORD>(std::min(n - total, kMaxChunk));
    DWORD written = 0;
    if (!WriteFile(file, in + total, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    total += written;
  }
  return 0;
}

}  // namespace vel
