/*
 * Implements SourceFile on a Win32 file handle, with GetLastError as the status.
 */
#include <windows.h>

#include <algorithm>

#include "builder/source_file.h"

namespace vel::builder {
namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
// Must equal the initial value of handle_, or the destructor would close a handle that was never
// opened.
constexpr intptr_t kNone = -1;  // INVALID_HANDLE_VALUE's value
static_assert(sizeof(intptr_t) == sizeof(HANDLE));

}  // namespace

SourceFile::~SourceFile() {
  if (handle_ != kNone) CloseHandle(AsHandle(handle_));
}

Status SourceFile::Open(const std::wstring& path, bool sequential) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // Only after the new file is open, so a failed Open keeps the former one.
  if (handle_ != kNone) CloseHandle(AsHandle(handle_));
  handle_ = reinterpret_cast<intptr_t>(file);
  return 0;
}

Status SourceFile::Read(void* buffer, size_t size, size_t& got) {
  DWORD n = 0;
  got = 0;
  // ReadFile takes a 32-bit count. Without the cap a request of 4 GiB would be cut to 0 bytes and
  // look like the end of the file.
  if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &n, nullptr))
    return GetLastError();
  got = n;
  return 0;
}

Status SourceFile::Size(uint64_t& size) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(AsHandle(handle_), &value)) return GetLastError();
  size = static_cast<uint64_t>(value.QuadPart);
  return 0;
}

}  // namespace vel::builder
