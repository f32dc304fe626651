#pragma once
// Version resources of files: the whole resource with its translation list,
// the fixed version information and the named version strings.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace vel {

struct VersionTranslation {
  WORD language;
  WORD codePage;
};

// One file's version resource. Move-only: the translation list points into the block.
struct VersionInfo {
  std::vector<uint8_t> block;
  const VersionTranslation* translations = nullptr;
  uint32_t translationCount = 0;

  VersionInfo() = default;
  VersionInfo(VersionInfo&&) = default;
  VersionInfo& operator=(VersionInfo&&) = default;
  VersionInfo(const VersionInfo&) = delete;
  VersionInfo& operator=(const VersionInfo&) = delete;
};

// 87 for an empty path; the system's error when the file has no version
// resource; 13 when it lists no translation, or when the file is a module of
// this process whose version resource leaves its image (the system would read
// past it). The version functions are bound
// once per process from the system folder, and a failed binding is returned by
// every later call.
DWORD OpenVersionInfo(const wchar_t* path, VersionInfo& info);
void CloseVersionInfo(VersionInfo& info);

// The fixed part inside the block (byte 40 in the wide layout, 20 in the 8-bit
// one), or null when the block is too short to hold it.
const VS_FIXEDFILEINFO* FixedFileInfo(const VersionInfo& info);

// The file's fixed version information, with the error when it has none (13
// for a resource too short to hold it).
DWORD ReadFixedVersion(const wchar_t* path, VS_FIXEDFILEINFO& out);
// The same, zero when the file has none.
VS_FIXEDFILEINFO FileFixedVersion(const wchar_t* path);

// "\StringFileInfo\<language><code page>\<name>" of the first translation, or
// null when missing or empty. The pointer is into the block.
const wchar_t* VersionString(const VersionInfo& info, const wchar_t* name);

}  // namespace vel
