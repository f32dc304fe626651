/*
 * Computes numbered values about the machine, the user, the clock and the setup package, each as
 * text. SystemValue copies the argument, checks the index, calls the handler at that position of
 * kSystemValues, then traces the result and copies it to the caller's buffer. Version, memory,
 * screen and SID data come from the shared CurrentSystemFacts and stay the same until those facts
 * are replaced; clock, registry, rights and random values are worked out anew on each call.
 */
#include "variables/system_value.h"

#include <cstring>
#include <iterator>
#include <string>

#include "containers/object_store.h"
#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/number_text.h"
#include "runtime/os_version.h"
#include "runtime/random.h"
#include "runtime/registry_query.h"
#include "runtime/string_buffer.h"
#include "runtime/token.h"
#include "runtime/trace_log.h"
#include "runtime/version_text.h"
#include "variables/system_facts.h"

namespace vel {
namespace {

// Divisor for values 14 and 15, which add 1 after the integer division: 1073741824 bytes gives
// 1025, not 1024.
constexpr uint64_t kMebibyte = 1048576;

using ValueHandler = std::wstring (*)(SetupDatabase* db, const wchar_t* argument);

std::wstring Decimal(uint64_t value) { return std::to_wstring(value); }
std::wstring Signed(int64_t value) { return std::to_wstring(value); }
std::wstring Flag(bool value) { return value ? L"1" : L"0"; }

const OSVERSIONINFOEXW& Os() { return CurrentSystemFacts().os; }

// The native query lets a 32-bit process on x64 Windows see the real processor, so value 13 gives
// "2" there rather than "0".
SYSTEM_INFO NativeInfo() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info;
}

std::wstring DateTimeValue(const wchar_t* argument, bool local) {
  // Argument 0 to 6: compact date, dashed date, short and long locale date,
  // compact time, time with colons, locale time.
  static constexpr unsigned kModes[] = {kDateCompact, kDateDashed, kDateShort, kDateLong,
                                        kTimeCompact, kTimeColons, kTimeLocale};
  int32_t choice = TextToInt32(argument, nullptr, 0);
  // A choice outside the table falls back to the compact date, so 7 acts like 0. The order of
  // kModes is what texts rely on.
  if (choice < 0 || choice >= static_cast<int32_t>(std::size(kModes))) choice = 0;
  SYSTEMTIME now;
  if (local) {
    GetLocalTime(&now);
  } else {
    GetSystemTime(&now);
  }
  return FormatDateTime(now, kModes[choice]);
}

std::wstring TerminalServerValue() {
  const OSVERSIONINFOEXW& os = Os();
  bool multiUser = os.dwPlatformId == VER_PLATFORM_WIN32_NT && (os.wSuiteMask & VER_SUITE_TERMINAL) &&
                   !(os.wSuiteMask & VER_SUITE_SINGLEUSERTS);
  // Single-user remote desktop sets both suite bits and ends here, without a registry read.
  if (!multiUser) return L"0";
  DWORD value = 0;
  DWORD size = sizeof(value);
  LONG status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server",
                             L"TSAppCompat", RRF_RT_REG_DWORD, nullptr, &value, &size);
  // RRF_RT_REG_DWORD makes a value of another type fail like a missing one; both give "0".
  return status == ERROR_SUCCESS ? Decimal(value) : L"0";
}

std::wstring AdministratorValue() {
  if (Os().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return L"1";
  bool administrator = false;
  int elevation = ElevationState(&administrator);
  // Full rights, or an administrator whose token type could not be read (not split).
  return Flag(elevation == kElevationFull || (elevation == kElevationUnknown && administrator));
}

std::wstring UserNameValue() {
  wchar_t name[257] = {};
  DWORD length = 257;
  // A failed query gives the literal text "UserName", so the value is not empty.
  return GetUserNameW(name, &length) ? std::wstring(name) : std::wstring(L"UserName");
}

GUID PackageIdentifier(SetupDatabase* db) {
  GUID id{};
  // The package code is copied bytewise, so its offset in the header needs no GUID alignment.
  // Without a database the identifier stays all zero.
  if (db) std::memcpy(&id, db->header.data() + kHeaderPackageCode, sizeof(id));
  return id;
}

std::wstring InstallIdentityValue(SetupDatabase* db) {
  GUID id = NewInstallIdentity(PackageIdentifier(db));
  const BYTE* d = id.Data4;
  // Data4 is joined in pairs, first byte high: 0x12 and 0x34 print as 1234. The last three pairs
  // form the closing twelve digits of the usual GUID text.
  return FormatText(L"{%08lX-%04X-%04X-%04X-%04X%04X%04X}", id.Data1, id.Data2, id.Data3, (d[0] << 8) | d[1],
                    (d[2] << 8) | d[3], (d[4] << 8) | d[5], (d[6] << 8) | d[7]);
}

// A process-wide generator, seeded at its first use.
std::wstring RandomValue() {
  static uint32_t left = 0;
  static uint32_t counter = 0;
  // Zero marks the generator as unseeded. The "| 1" below keeps the start value nonzero, so
  // seeding happens again only after the counter has wrapped round to 0.
  if (counter == 0) {
    uint64_t seed = 0;
    RandomSeed(&seed);
    left = static_cast<uint32_t>(seed >> 32);
    counter = static_cast<uint32_t>(seed) | 1;
  }
  // Psdes works on copies, so left stays fixed and counter moves on by exactly one per call.
  uint32_t a = left;
  uint32_t b = counter++;
  Psdes(a, b);
  return FormatText(L"%08lX", static_cast<unsigned long>(b));
}

// The highest Office version N (32 down to 9) with a non-empty "Path" under
// its InstallRoot key, the 64-bit view first.
std::wstring OfficeValue(const wchar_t* argument) {
  // Argument 0 or none asks for the version, 1 for the registry view as "64" or "32", 2 for the
  // path; other numbers give the empty text.
  int32_t what = *argument ? TextToInt32(argument, nullptr, 0) : 0;
  if (what < 0 || what > 2) return {};
  for (unsigned version = 32; version >= 9; --version) {
    std::wstring key = FormatText(L"Software\\Microsoft\\Office\\%u.0\\Common\\InstallRoot", version);
    // Both views of a version are tried before a lower version, so 16 in the 32-bit view wins over
    // 15 in the 64-bit view.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      UniqueKey open;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, open.out()) != ERROR_SUCCESS) {
        continue;
      }
      std::wstring path;
      if (RegQueryString(open.get(), L"Path", path) != 0 || path.empty()) continue;
      if (what == 0) return Decimal(version);
      if (what == 1) return view == KEY_WOW64_64KEY ? L"64" : L"32";
      return path;
    }
  }
  return {};
}

// Wraps a body in a lambda without captures, which converts to ValueHandler. The explicit return
// type lets bodies return plain literals, and the casts silence warnings about unused parameters.
// A body must not contain a comma outside parentheses, because the preprocessor would take it as a
// second macro argument.
#define VEL_VALUE(body) [](SetupDatabase * db, const wchar_t* argument) -> std::wstring { \
  (void)db;                                                                                 \
  (void)argument;                                                                           \
  body                                                                                      \
}

// The position in this table is the index used in texts, so entries must not be reordered. One
// entry too few would compile and leave a null handler at the end. Value 10 joins the version
// numbers as major * 100 + minor: 6.1 gives 601 and 10.0 gives 1000.
const ValueHandler kSystemValues[kSystemValueCount] = {
    /* 0 */ VEL_VALUE(return Decimal(Os().dwMajorVersion);),
    /* 1 */ VEL_VALUE(return Decimal(Os().dwMinorVersion);),
    /* 2 */ VEL_VALUE(return Decimal(Os().dwBuildNumber);),
    /* 3 */ VEL_VALUE(return Decimal(Os().wServicePackMajor);),
    /* 4 */ VEL_VALUE(return Decimal(Os().wServicePackMinor);),
    /* 5 */ VEL_VALUE(return Decimal(Os().dwPlatformId);),
    /* 6 */ VEL_VALUE(return std::wstring(Os().szCSDVersion);),
    /* 7 */ VEL_VALUE(return Decimal(Os().wProductType);),
    /* 8 */ VEL_VALUE(return Decimal(CurrentSystemFacts().editionCode);),
    /* 9 */ VEL_VALUE(return Flag(IsServerCoreEdition(CurrentSystemFacts().editionCode));),
    /* 10 */ VEL_VALUE(return Decimal(Os().dwMajorVersion * 100 + Os().dwMinorVersion);),
    /* 11 */ VEL_VALUE(return Decimal(NativeInfo().wProcessorArchitecture);),
    /* 12 */ VEL_VALUE(return Decimal(NativeInfo().wProcessorLevel);),
    /* 13 */ VEL_VALUE(switch (NativeInfo().wProcessorArchitecture) {
      case PROCESSOR_ARCHITECTURE_IA64: return L"1";
      case PROCESSOR_ARCHITECTURE_AMD64: return L"2";
      case PROCESSOR_ARCHITECTURE_ARM64: return L"3";
      default: return L"0";
    }),
    /* 14 */ VEL_VALUE(return Decimal(CurrentSystemFacts().memory.ullTotalPhys / kMebibyte + 1);),
    /* 15 */ VEL_VALUE(return Decimal(CurrentSystemFacts().memory.ullTotalPageFile / kMebibyte + 1);),
    /* 16 */ VEL_VALUE(return Decimal(CurrentSystemFacts().colorBits);),
    /* 17 */ VEL_VALUE(return Decimal(CurrentSystemFacts().screenWidth);),
    /* 18 */ VEL_VALUE(return Decimal(CurrentSystemFacts().screenHeight);),
    /* 19 */ VEL_VALUE(return Decimal(CurrentSystemFacts().dpiX);),
    /* 20 */ VEL_VALUE(return Decimal(CurrentSystemFacts().dpiY);),
    /* 21 */ VEL_VALUE(return Signed(GetSystemMetrics(TextToInt32(argument, nullptr, 0)));),
    /* 22 */ VEL_VALUE(uint32_t suite = Os().wSuiteMask;
                       return Decimal(*argument ? suite & TextToUInt32(argument, nullptr, 0) : suite);),
    /* 23 */ VEL_VALUE(return TerminalServerValue();),
    /* 24 */ VEL_VALUE(return AdministratorValue();),
    /* 25 */ VEL_VALUE(return DateTimeValue(argument, false);),
    /* 26 */ VEL_VALUE(return DateTimeValue(argument, true);),
    /* 27 */ VEL_VALUE(return Decimal(GetSystemDefaultLangID());),
    /* 28 */ VEL_VALUE(return Decimal(GetUserDefaultLangID());),
    /* 29 */ VEL_VALUE(return CurrentSystemFacts().userSid;),
    /* 30 */ VEL_VALUE(return UserNameValue();),
    /* 31 */ VEL_VALUE(return CurrentSystemFacts().userDomain;),
    /* 32 */ VEL_VALUE(return Decimal(GetCurrentProcessId());),
    /* 33 */ VEL_VALUE(return InstallIdentityValue(db);),
    /* 34 */ VEL_VALUE(return RandomValue();),
    /* 35 */ VEL_VALUE(return OfficeValue(argument);),
};
#undef VEL_VALUE

}  // namespace

GUID NewInstallIdentity(const GUID& packageId) {
  uint64_t random = RandomNext64();
  uint8_t bytes[16];
  std::memcpy(bytes, &random, 8);
  uint16_t third;
  std::memcpy(&third, bytes + 6, 2);
  // Clears the top four bits and sets them to 4, the version digit of a random GUID: 0xBEEF
  // becomes 0x0EEF, then 0x4EEF. This must precede the XOR loop, which derives the second half
  // from the final first half.
  third = static_cast<uint16_t>((third % 4096) | 0x4000);
  std::memcpy(bytes + 6, &third, 2);
  uint8_t package[16];
  std::memcpy(package, &packageId, 16);
  // With bytes[0] = 0x5A, package[0] = 0x0F and package[8] = 0xF0, bytes[8] becomes 0xA5. A zero
  // package identifier makes both halves equal.
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<uint8_t>(bytes[i] ^ package[i] ^ package[8 + i]);
  GUID id;
  std::memcpy(&id, bytes, sizeof(id));
  return id;
}

wchar_t* SystemValue(SetupDatabase* db, int index, TextView argument, wchar_t* first, wchar_t* last) {
  // Handlers read the argument through a plain pointer, so they get a terminated copy that is
  // never null.
  std::wstring given(argument);
  if (index < 0 || index >= kSystemValueCount) {
    TraceFormat(kTraceSystemValueIndex, index, given.c_str());
    // The caller's buffer becomes an empty text if it has room for the terminator, so no old
    // content is read as a result.
    if (first && first <= last) *first = 0;
    return first;
  }
  std::wstring value = kSystemValues[index](db, given.c_str());
  // The trace comes before the copy and shows the whole value, whatever the size of the caller's
  // buffer.
  TraceFormat(kTraceSystemValue, index, given.c_str(), value.c_str());
  return CopyText(first, last, value);
}

}  // namespace vel
