/*
 * Reads the fixed block of a file's version resource; both versions stay 0, with success, if it is
 * absent or unreadable.
 */
#include <windows.h>

#include <vector>

#include "builder/file_versions.h"

namespace vel::builder {

Status ReadFileVersions(const std::wstring& path, uint64_t& productVersion, uint64_t& fileVersion) {
  productVersion = fileVersion = 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return 0;
  std::vector<uint8_t> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (GetFileVersionInfoW(path.c_str(), 0, size, block.data()) &&
      VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed &&
      fixedSize >= sizeof(VS_FIXEDFILEINFO) && fixed->dwSignature == 0xFEEF04BD) {
    productVersion = static_cast<uint64_t>(fixed->dwProductVersionMS) << 32 | fixed->dwProductVersionLS;
    fileVersion = static_cast<uint64_t>(fixed->dwFileVersionMS) << 32 | fixed->dwFileVersionLS;
  }
  return 0;
}

}  // namespace vel::builder
