#include "runtime/version_info.h"

#include <string>

#include "runtime/error.h"
#include "runtime/format.h"
#include "runtime/image_bounds.h"
#include "runtime/system_library.h"

namespace vel {
namespace {

using GetSizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using GetInfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryValueFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

// The version functions of "version.dll" in the system folder; the outcome of
// the first attempt stays for the process.
struct VersionLibrary {
  DWORD error = 0;
  GetSizeFn getSize = nullptr;
  GetInfoFn getInfo = nullptr;
  QueryValueFn queryValue = nullptr;
};

VersionLibrary BindVersionLibrary() {
  VersionLibrary lib;
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0) {
    lib.error = EnsureError(ERROR_PATH_NOT_FOUND);
    return lib;
  }
  if (n >= MAX_PATH) {
    lib.error = ERROR_MORE_DATA;
    return lib;
  }
  std::wstring path(folder, n);
  if (path.back() != L'\\') path += L'\\';
  path += L"version.dll";
  HMODULE module = LoadSystemLibrary(path.c_str(), 0, &lib.error);
  if (!module) return lib;
  DWORD e1 = 0, e2 = 0, e3 = 0;
  lib.getSize = ResolveExportAs<GetSizeFn>(module, "GetFileVersionInfoSizeW", &e1);
  lib.getInfo = ResolveExportAs<GetInfoFn>(module, "GetFileVersionInfoW", &e2);
  lib.queryValue = ResolveExportAs<QueryValueFn>(module, "VerQueryValueW", &e3);
  lib.error = FirstError(e1, FirstError(e2, e3));
  return lib;
}

const VersionLibrary& Library() {
  static const VersionLibrary lib = BindVersionLibrary();
  return lib;
}

// A module of this process is read by the system's version functions in
// place, without bounds (Wine maps a loaded module once): its version
// resource must lie inside its image. False when it does not.
bool LoadedVersionSound(const wchar_t* path) {
  HMODULE loaded = GetModuleHandleW(path);
  if (!loaded) return true;
  HRSRC resource = FindResourceW(loaded, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  if (!resource) return true;  // none: the system finds none either
  HGLOBAL data = LoadResource(loaded, resource);
  const auto* bytes = static_cast<const uint8_t*>(data ? LockResource(data) : nullptr);
  return bytes && BlockInsideModuleImage(loaded, bytes, SizeofResource(loaded, resource));
}

}  // namespace

DWORD OpenVersionInfo(const wchar_t* path, VersionInfo& info) {
  CloseVersionInfo(info);
  if (!path || !*path) return ERROR_INVALID_PARAMETER;
  const VersionLibrary& lib = Library();
  if (lib.error) return lib.error;
  if (!LoadedVersionSound(path)) return ERROR_INVALID_DATA;
  DWORD handle = 0;
  DWORD size = lib.getSize(path, &handle);
  if (size == 0) return EnsureError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  VersionInfo read;
  read.block.resize(size);
  if (!lib.getInfo(path, 0, size, read.block.data())) return EnsureError(ERROR_RESOURCE_DATA_NOT_FOUND);
  void* list = nullptr;
  UINT bytes = 0;
  if (!lib.queryValue(read.block.data(), L"\\VarFileInfo\\Translation", &list, &bytes) || !list ||
      bytes < sizeof(VersionTranslation))
    return ERROR_INVALID_DATA;
  read.translations = static_cast<const VersionTranslation*>(list);
  read.translationCount = bytes / sizeof(VersionTranslation);
  info = std::move(read);
  return 0;
}

void CloseVersionInfo(VersionInfo& info) {
  info.block.clear();
  info.block.shrink_to_fit();
  info.translations = nullptr;
  info.translationCount = 0;
}

const VS_FIXEDFILEINFO* FixedFileInfo(const VersionInfo& info) {
  if (info.block.size() < 6) return nullptr;
  // The wide layout has its type word at byte 4 (0 or 1); the 8-bit layout has
  // the key text there.
  uint16_t marker = static_cast<uint16_t>(info.block[4] | (info.block[5] << 8));
  size_t offset = marker < 33 ? 40 : 20;
  if (info.block.size() < offset + sizeof(VS_FIXEDFILEINFO)) return nullptr;
  return reinterpret_cast<const VS_FIXEDFILEINFO*>(info.block.data() + offset);
}

DWORD ReadFixedVersion(const wchar_t* path, VS_FIXEDFILEINFO& out) {
  out = VS_FIXEDFILEINFO{};
  VersionInfo info;
  if (DWORD e = OpenVersionInfo(path, info)) return e;
  const VS_FIXEDFILEINFO* fixed = FixedFileInfo(info);
  if (!fixed) return ERROR_INVALID_DATA;
  out = *fixed;
  return 0;
}

VS_FIXEDFILEINFO FileFixedVersion(const wchar_t* path) {
  VS_FIXEDFILEINFO out{};
  ReadFixedVersion(path, out);
  return out;
}

const wchar_t* VersionString(const VersionInfo& info, const wchar_t* name) {
  if (info.block.empty() || info.translationCount == 0 || !name) return nullptr;
  const VersionLibrary& lib = Library();
  if (lib.error) return nullptr;
  wchar_t query[128];
  FormatBounded(query, query + 127, L"\\StringFileInfo\\%04x%04x\\%s", info.translations[0].language,
                info.translations[0].codePage, name);
  void* value = nullptr;
  UINT length = 0;
  // VerQueryValueW takes a non-const block: it may convert an 8-bit resource in place.
  void* block = const_cast<uint8_t*>(info.block.data());
  if (!lib.queryValue(block, query, &value, &length) || !value || length == 0) return nullptr;
  const wchar_t* text = static_cast<const wchar_t*>(value);
  return *text ? text : nullptr;
}

}  // namespace vel
