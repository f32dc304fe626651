/*
 * Moves whole byte ranges between Windows files and memory. OpenPeFile hands back the file's size
 * and a read function that fetches a range by offset through ReadAt; WritePeFile replaces a file's
 * contents in one sequential pass. Both directions loop, since one call takes a DWORD count and
 * may transfer less than asked.
 */
#include "builder/pe_file.h"

#include <windows.h>

#include <memory>

#include "runtime/handles.h"

namespace vel::builder {
namespace {

constexpr DWORD kChunk = 1u << 30;

Status ReadAt(HANDLE file, uint64_t offset, uint8_t* out, size_t size) {
  while (size > 0) {
    // The offset travels in the OVERLAPPED, so a read does not depend on where an earlier one left
    // the file position.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = size < kChunk ? static_cast<DWORD>(size) : kChunk;
    DWORD got = 0;
    if (!ReadFile(file, out, want, &got, &at)) return GetLastError() == ERROR_HANDLE_EOF ? status::kHandleEof : GetLastError();
    if (got == 0) return status::kHandleEof;
    offset += got;
    out += got;
    size -= got;
  }
  return status::kSuccess;
}

}  // namespace

Status OpenPeFile(const std::wstring& path, PeFileSource& out) {
  auto file = std::make_shared<UniqueHandle>(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!*file) return GetLastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file->get(), &size)) return GetLastError();
  out.size = static_cast<uint64_t>(size.QuadPart);
  // The lambda shares ownership of the handle, which keeps the file open as long as a copy of
  // out.read exists.
  out.read = [file](uint64_t offset, uint8_t* bytes, size_t length) { return ReadAt(file->get(), offset, bytes, length); };
  return status::kSuccess;
}

Status WritePeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  for (size_t done = 0; done < bytes.size();) {
    const size_t left = bytes.size() - done;
    const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
    DWORD wrote = 0;
    if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr)) return GetLastError();
    if (wrote == 0) return status::kWriteFault;
    done += wrote;
  }
  return status::kSuccess;
}

}  // namespace vel::builder
