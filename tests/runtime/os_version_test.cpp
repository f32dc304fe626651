/*
 * Checks how the Windows version block is read, corrected and turned into an edition code. Two
 * tests work on the live system through the runtime context. The others build blocks by hand and
 * pass them to the correction functions, which change the block in place from a library version or
 * registry values. The edition tests hand in a reader function for the registry, so they can prove
 * when it is consulted and when it is not.
 */
#include "runtime/os_version.h"

#include <gtest/gtest.h>

#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"

namespace vel {
namespace {

// The zeroed block leaves the service pack text and numbers empty, so whatever shows up there
// later came from the function under test.
OSVERSIONINFOEXW Block(DWORD platform, DWORD major, DWORD minor, DWORD build, BYTE productType = 1, WORD suite = 0) {
  OSVERSIONINFOEXW b{};
  b.dwOSVersionInfoSize = sizeof(b);
  b.dwPlatformId = platform;
  b.dwMajorVersion = major;
  b.dwMinorVersion = minor;
  b.dwBuildNumber = build;
  b.wProductType = productType;
  b.wSuiteMask = suite;
  return b;
}

TEST(OsVersion, QueryNeedsTheRuntimeContext) {
  // This holds only while no runtime context exists, which is why the test that calls RuntimeInit
  // also shuts it down again.
  EXPECT_EQ(QueryOsVersion(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST(OsVersion, QueryAndRefreshOnThisSystem) {
  ASSERT_EQ(RuntimeInit(), 0);
  {
    // The inner scope ends the capture, and with it the log, before RuntimeShutdown runs.
    vel::testing::LogCapture log(L"osver");
    ASSERT_EQ(QueryOsVersion(), 0u);
    const OSVERSIONINFOEXW& block = Runtime()->osVersion;
    EXPECT_EQ(Runtime()->osVersionValid, 1u);
    EXPECT_EQ(block.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_GE(block.dwMajorVersion, 5u);
    // block refers to the live context, which the refresh may change, so the earlier values need a
    // copy for the comparison.
    OSVERSIONINFOEXW reported = block;
    EXPECT_EQ(RefreshOsVersion(), 0u);
    // A refresh may raise the version or leave it alone, but must not lower it.
    EXPECT_GE(PackedOsVersion(block), PackedOsVersion(reported));
    // The refresh reads the system folder's kernel32.dll.
    ASSERT_EQ(log.Lines(0x72004).size(), 1u);
    EXPECT_NE(log.Lines(0x72004)[0].find("kernel32.dll|"), std::string::npos);
    printf("reported %lu.%lu.%lu \"%ls\" sp %u.%u type %u suite 0x%04X; refreshed %lu.%lu.%lu \"%ls\" sp %u.%u\n",
           reported.dwMajorVersion, reported.dwMinorVersion, reported.dwBuildNumber, reported.szCSDVersion,
           reported.wServicePackMajor, reported.wServicePackMinor, reported.wProductType, reported.wSuiteMask,
           block.dwMajorVersion, block.dwMinorVersion, block.dwBuildNumber, block.szCSDVersion,
           block.wServicePackMajor, block.wServicePackMinor);
    uint32_t edition = OsEditionCode();
    EXPECT_NE(edition, 0u);
    printf("edition code %u\n", edition);
  }
  RuntimeShutdown();
}

TEST(OsVersion, LibraryVersionCorrectsAnOlderBlock) {
  OSVERSIONINFOEXW b = Block(VER_PLATFORM_WIN32_NT, 6, 2, 9200);
  // The packed version holds four 16-bit fields: major from bit 48, minor from bit 32, build from
  // bit 16 and revision at the bottom.
  CorrectOsVersionFromLibrary(b, (10ull << 48) | (19041ull << 16) | 1);  // 10.0.19041.1
  EXPECT_EQ(b.dwMajorVersion, 10u);
  EXPECT_EQ(b.dwMinorVersion, 0u);
  EXPECT_EQ(b.dwBuildNumber, 19041u);

  // A library older than the block changes nothing.
  b = Block(VER_PLATFORM_WIN32_NT, 10, 0, 19041);
  CorrectOsVersionFromLibrary(b, (6ull << 48) | (1ull << 32) | (7601ull << 16));
  EXPECT_EQ(b.dwMajorVersion, 10u);
  EXPECT_EQ(b.dwBuildNumber, 19041u);
}

TEST(OsVersion, RegistryCorrections) {
  OSVERSIONINFOEXW b = Block(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000);
  // A version text in the registry is enough to turn a 9x block into an NT one; the next case
  // shows that an empty text is not.
  CorrectOsVersionFromRegistry(b, std::wstring(L"4.90"), std::nullopt);
  EXPECT_EQ(b.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));

  b = Block(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000);
  CorrectOsVersionFromRegistry(b, std::wstring(), std::nullopt);  // empty: stays 9x
  EXPECT_EQ(b.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));

  const struct {
    const wchar_t* csd;
    bool taken;
    WORD major, minor;
  } cases[] = {
      {L"Service Pack 3", true, 3, 0},
      {L"Service Pack 2.1", true, 2, 1},
      {L"Service Pack 2.x", true, 2, 0},
      {L"Service Pack X", false, 0, 0},
      {L"Update 1", false, 0, 0},
      {L"", false, 0, 0},
  };
  // The text is taken only when a number follows "Service Pack ". A minor part that is not a
  // number counts as 0, so "2.x" keeps its text and gives 2 and 0. A rejected text leaves the
  // block's own fields empty.
  for (const auto& c : cases) {
    b = Block(VER_PLATFORM_WIN32_NT, 5, 1, 2600);
    CorrectOsVersionFromRegistry(b, std::wstring(L"5.1"), std::wstring(c.csd));
    EXPECT_EQ(std::wstring(b.szCSDVersion), c.taken ? std::wstring(c.csd) : std::wstring()) << c.taken;
    EXPECT_EQ(b.wServicePackMajor, c.major);
    EXPECT_EQ(b.wServicePackMinor, c.minor);
  }
}

std::wstring ServerNt() { return L"servernt"; }
std::wstring LanmanNt() { return L"LanmanNT"; }
std::wstring WinNt() { return L"WinNT"; }
std::wstring Unread() { return L""; }
// Passed where the block already decides the result, so a needless registry read fails the test.
std::wstring MustNotBeCalled() {
  ADD_FAILURE() << "the registry is read only without a product type";
  return L"";
}

TEST(OsVersion, EditionCodeWithoutGetProductInfo) {
  const struct {
    DWORD platform;
    BYTE productType;
    WORD suite;
    uint32_t code;
  } cases[] = {
      {0, 1, 0, 0},
      {VER_PLATFORM_WIN32_WINDOWS, 0, 0, 2},
      {7, 1, 0, 0},
      {VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, VER_SUITE_PERSONAL, 3},
      {VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, 0, 6},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, VER_SUITE_ENTERPRISE | 0x80, 10},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 0x80 | 0x400, 8},
      {VER_PLATFORM_WIN32_NT, VER_NT_DOMAIN_CONTROLLER, 0x400, 17},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 0x4000 | 0x2000, 18},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 0x2000, 21},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, VER_SUITE_BACKOFFICE | 0x1, 25},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 0x1, 9},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 0x20, 9},
      {VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 0x100, 7},
  };
  // The rows also fix the order of the suite bits when several are set: enterprise wins over 0x80
  // (10), 0x80 over 0x400 (8), and 0x4000 over 0x2000 (18, against 21 for 0x2000 alone). A
  // platform value of 7 matches no known platform and gives 0.
  for (const auto& c : cases) {
    OSVERSIONINFOEXW b = Block(c.platform, 5, 2, 3790, c.productType, c.suite);
    EXPECT_EQ(EditionCodeFromBlock(b, MustNotBeCalled), c.code)
        << "platform " << c.platform << " type " << int(c.productType) << " suite " << c.suite;
  }

  const struct {
    std::wstring (*read)();
    uint32_t code;
    BYTE productType;
  } registry[] = {{ServerNt, 10, 2}, {LanmanNt, 7, 3}, {WinNt, 6, 1}, {Unread, 6, 1}};
  for (const auto& r : registry) {
    // A product type of 0 makes the registry text decide. Case is ignored, as "servernt" shows,
    // and an unread value counts as a workstation. The type found is also stored in the block, so
    // the call changes its argument.
    OSVERSIONINFOEXW b = Block(VER_PLATFORM_WIN32_NT, 4, 0, 1381, 0, 0);
    EXPECT_EQ(EditionCodeFromBlock(b, r.read), r.code);
    EXPECT_EQ(b.wProductType, r.productType);
  }
}

TEST(OsVersion, ServerCoreEditions) {
  // Scanning the whole range also catches a neighbouring code that is accepted by mistake.
  for (uint32_t code = 0; code < 64; ++code)
    EXPECT_EQ(IsServerCoreEdition(code), code == 12 || code == 13 || code == 14 || code == 29) << code;
}

}  // namespace
}  // namespace vel
