#pragma once
// Test helper: builds version resources and stamps them into copies of the
// running test program, so that version tests work on files with known values.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vel::testing {

using Bytes = std::vector<uint8_t>;

inline void PadTo4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

// One node of the wide version-resource layout: lengths, type, key, value, children.
inline Bytes VersionNode(const std::wstring& key, const void* value, size_t valueBytes, uint16_t valueLength,
                         uint16_t type, const std::vector<Bytes>& children) {
  Bytes b(6, 0);
  for (wchar_t c : key) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  PadTo4(b);
  const auto* v = static_cast<const uint8_t*>(value);
  b.insert(b.end(), v, v + valueBytes);
  for (const Bytes& child : children) {
    PadTo4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  uint16_t length = static_cast<uint16_t>(b.size());
  std::memcpy(&b[0], &length, 2);
  std::memcpy(&b[2], &valueLength, 2);
  std::memcpy(&b[4], &type, 2);
  return b;
}

inline Bytes VersionTextNode(const std::wstring& key, const std::wstring& text) {
  return VersionNode(key, text.c_str(), (text.size() + 1) * sizeof(wchar_t), static_cast<uint16_t>(text.size() + 1), 1,
                     {});
}

// A version resource with the given product and file versions (MS, LS pairs)
// and named strings, in US English with code page 1200.
inline Bytes VersionResource(uint32_t productMs, uint32_t productLs, uint32_t fileMs, uint32_t fileLs,
                             const std::vector<std::pair<std::wstring, std::wstring>>& strings) {
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = 0xFEEF04BD;
  fixed.dwStrucVersion = 0x00010000;
  fixed.dwFileVersionMS = fileMs;
  fixed.dwFileVersionLS = fileLs;
  fixed.dwProductVersionMS = productMs;
  fixed.dwProductVersionLS = productLs;
  fixed.dwFileOS = VOS_NT_WINDOWS32;
  fixed.dwFileType = VFT_APP;
  std::vector<Bytes> entries;
  for (const auto& [name, text] : strings) entries.push_back(VersionTextNode(name, text));
  Bytes table = VersionNode(L"040904b0", nullptr, 0, 0, 1, entries);
  Bytes stringInfo = VersionNode(L"StringFileInfo", nullptr, 0, 0, 1, {table});
  const uint16_t translation[2] = {0x0409, 0x04B0};
  Bytes var = VersionNode(L"Translation", translation, 4, 4, 0, {});
  Bytes varInfo = VersionNode(L"VarFileInfo", nullptr, 0, 0, 1, {var});
  return VersionNode(L"VS_VERSION_INFO", &fixed, sizeof(fixed), sizeof(fixed), 0, {stringInfo, varInfo});
}

// Copies the running program to path and replaces its version resource.
inline bool StampedCopy(const std::wstring& path, const Bytes& resource) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (!CopyFileW(self, path.c_str(), FALSE)) return false;
  HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
  if (!update) return false;
  BOOL ok = UpdateResourceW(update, RT_VERSION, MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                            const_cast<uint8_t*>(resource.data()), static_cast<DWORD>(resource.size()));
  return EndUpdateResourceW(update, !ok) && ok;
}

}  // namespace vel::testing
