/*
 * Fills the version block in the runtime context, corrects it and derives the edition code from
 * it. QueryOsVersion has to come before RefreshOsVersion: until osVersionValid is set it clears
 * the block, which would discard the corrections. RefreshOsVersion gathers the library version and
 * the registry values and leaves the decisions to two functions that change only the block they
 * are given. OsEditionCode asks the system first and falls back to the block.
 */
#include "runtime/os_version.h"

#include <cwchar>

#include "runtime/error.h"
#include "runtime/handles.h"
#include "runtime/registry_query.h"
#include "runtime/runtime_context.h"
#include "runtime/system_library.h"

namespace vel {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// "Service Pack N...": "S" first, "P" at 8 and the digit at 13.
bool LooksLikeServicePack(const wchar_t* text, size_t length) {
  // The length test comes first, as it guards the indexes up to 13.
  return length > 13 && text[0] == L'S' && text[8] == L'P' && IsDigit(text[13]);
}

std::wstring ReadProductOptionsType() {
  UniqueKey key;
  std::wstring value;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_READ,
                    key.out()) == ERROR_SUCCESS)
    RegQueryString(key.get(), L"ProductType", value);
  return value;
}

using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);

GetProductInfoFn BoundGetProductInfo() {
  // Looked up at run time and kept; null sends OsEditionCode to the version block.
  static const GetProductInfoFn fn =
      ResolveExportAs<GetProductInfoFn>(GetModuleHandleW(L"kernel32.dll"), "GetProductInfo");
  return fn;
}

}  // namespace

DWORD QueryOsVersion() {
  RuntimeContext* context = Runtime();
  if (!context) return ERROR_INVALID_DATA;
  if (context->osVersionValid) return 0;
  OSVERSIONINFOEXW& block = context->osVersion;
  block = OSVERSIONINFOEXW{};
  block.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&block))) {
    // The EX size was refused, so the call is repeated with the shorter structure; the fields
    // beyond it stay zero.
    block = OSVERSIONINFOEXW{};
    block.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&block))) {
      // The block is left zeroed and osVersionValid unset, so a later call tries again.
      DWORD e = EnsureError(ERROR_NOT_SUPPORTED);
      block = OSVERSIONINFOEXW{};
      return e;
    }
  }
  if (block.dwPlatformId == VER_PLATFORM_WIN32_NT && block.wServicePackMajor == 0 &&
      LooksLikeServicePack(block.szCSDVersion, wcsnlen(block.szCSDVersion, 128)))
    block.wServicePackMajor = static_cast<WORD>(block.szCSDVersion[13] - L'0');
  context->osVersionValid = 1;
  return 0;
}

uint64_t PackedOsVersion(const OSVERSIONINFOEXW& block) {
  // 10.0 build 19045 gives 0x000A00004A650000; the low 16 bits stay zero.
  return (static_cast<uint64_t>(block.dwMajorVersion & 0xFFFF) << 48) |
         (static_cast<uint64_t>(block.dwMinorVersion & 0xFFFF) << 32) |
         (static_cast<uint64_t>(block.dwBuildNumber & 0xFFFF) << 16);
}

void CorrectOsVersionFromLibrary(OSVERSIONINFOEXW& block, uint64_t libraryVersion) {
  // A library of the same build with a nonzero low word still counts as higher, which only
  // rewrites equal numbers.
  if (PackedOsVersion(block) >= libraryVersion) return;
  block.dwMajorVersion = static_cast<DWORD>(libraryVersion >> 48);
  block.dwMinorVersion = static_cast<DWORD>((libraryVersion >> 32) & 0xFFFF);
  block.dwBuildNumber = static_cast<DWORD>((libraryVersion >> 16) & 0xFFFF);
}

void CorrectOsVersionFromRegistry(OSVERSIONINFOEXW& block, const std::optional<std::wstring>& currentVersion,
                                  const std::optional<std::wstring>& csdVersion) {
  if (block.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && currentVersion && !currentVersion->empty())
    block.dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (!csdVersion) return;
  const std::wstring& csd = *csdVersion;
  // Text that matches the block or lacks the expected shape changes nothing; the shape test also
  // makes csd[13] below valid.
  if (csd == block.szCSDVersion || !LooksLikeServicePack(csd.c_str(), csd.size())) return;
  // szCSDVersion holds 128 units, the last of them for the terminator.
  size_t n = csd.size() < 127 ? csd.size() : 127;
  wmemcpy(block.szCSDVersion, csd.c_str(), n);
  block.szCSDVersion[n] = L'\0';
  block.wServicePackMajor = static_cast<WORD>(csd[13] - L'0');
  // "Service Pack 1.2" has the dot at 14 and the digit at 15, giving major 1 and minor 2.
  block.wServicePackMinor = (csd.size() > 15 && csd[14] == L'.' && IsDigit(csd[15])) ? csd[15] - L'0' : 0;
}

DWORD RefreshOsVersion() {
  RuntimeContext* context = Runtime();
  if (!context) return 0;
  OSVERSIONINFOEXW& block = context->osVersion;
  uint64_t library = 0;
  if (SystemModuleVersion(L"kernel32.dll", kLibInSystemFolder, &library) == 0)
    CorrectOsVersionFromLibrary(block, library);
  UniqueKey key;
  // Without the key the library correction still stands.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ,
                    key.out()) != ERROR_SUCCESS)
    return 0;
  std::optional<std::wstring> currentVersion, csdVersion;
  std::wstring value;
  if (RegQueryString(key.get(), L"CurrentVersion", value) == 0) currentVersion = value;
  if (RegQueryString(key.get(), L"CSDVersion", value) == 0) csdVersion = value;
  CorrectOsVersionFromRegistry(block, currentVersion, csdVersion);
  return 0;
}

uint32_t EditionCodeFromBlock(OSVERSIONINFOEXW& block, std::wstring (*readProductType)()) {
  switch (block.dwPlatformId) {
    case 0:
      return 0;
    case VER_PLATFORM_WIN32_WINDOWS:
      return 2;
    case VER_PLATFORM_WIN32_NT:
      break;
    default:
      return 0;
  }
  const WORD suite = block.wSuiteMask;
  if (block.wProductType == VER_NT_WORKSTATION) return (suite & VER_SUITE_PERSONAL) ? 3 : 6;
  if (block.wProductType != 0) {
    static const struct {
      WORD bit;
      uint32_t code;
    } kServerSuites[] = {{VER_SUITE_ENTERPRISE, 10}, {0x80, 8}, {0x400, 17}, {0x4000, 18},
                         {0x2000, 21},               {VER_SUITE_BACKOFFICE, 25}};
    // The first match wins, so the table order matters: VER_SUITE_ENTERPRISE together with 0x80
    // gives 10, not 8.
    for (const auto& entry : kServerSuites)
      if (suite & entry.bit) return entry.code;
    return (suite & (0x1 | 0x20)) ? 9 : 7;
  }
  // A null readProductType counts as an empty text, which ends in product type 1 and code 6.
  std::wstring type = readProductType ? readProductType() : std::wstring();
  if (_wcsicmp(type.c_str(), L"LANMANNT") == 0) {
    block.wProductType = 3;
    return 7;
  }
  if (_wcsicmp(type.c_str(), L"SERVERNT") == 0) {
    block.wProductType = 2;
    return 10;
  }
  block.wProductType = 1;
  return 6;
}

uint32_t OsEditionCode() {
  RuntimeContext* context = Runtime();
  OSVERSIONINFOEXW none{};
  // Without a context the zeroed local block is used; its platform 0 makes EditionCodeFromBlock
  // return 0.
  OSVERSIONINFOEXW& block = context ? context->osVersion : none;
  if (GetProductInfoFn getProductInfo = BoundGetProductInfo()) {
    DWORD type = 0;
    if (getProductInfo(block.dwMajorVersion, block.dwMinorVersion, block.wServicePackMajor, block.wServicePackMinor,
                       &type))
      return type;
  }
  return EditionCodeFromBlock(block, ReadProductOptionsType);
}

bool IsServerCoreEdition(uint32_t editionCode) {
  return editionCode == 12 || editionCode == 13 || editionCode == 14 || editionCode == 29;
}

}  // namespace vel
