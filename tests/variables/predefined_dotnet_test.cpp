// The .NET, browser, data access and installer version symbols: the code
// tables, and the runtime detection against registry keys that the test
// writes into both registry views of HKLM.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "runtime/version_text.h"
#include "tests/variables/predefined_test_support.h"
#include "variables/predefined_dotnet.h"

namespace vel::testing {
namespace {

using namespace predefined;

constexpr uint64_t V(uint16_t a, uint16_t b, uint16_t c = 0, uint16_t d = 0) {
  return (static_cast<uint64_t>(a) << 48) | (static_cast<uint64_t>(b) << 32) | (static_cast<uint64_t>(c) << 16) | d;
}

TEST(ClrVersionCode, ReleaseFirstThenVersion) {
  struct Case {
    uint64_t version;
    uint32_t release;
    int32_t code;
  };
  const Case kCases[] = {
      {V(4, 0, 30319), 528040, 4080},  {V(4, 0, 30319), 528039, 4072}, {V(4, 0), 533320, 4081},
      {V(4, 0), 999999, 4081},         {V(4, 0), 378389, 4050},        {V(4, 0), 378388, 4000},
      {V(4, 5), 378388, 4050},         {V(4, 0, 30319), 0, 4000},      {V(3, 5, 30729, 4926), 0, 3051},
      {V(3, 5, 30728), 0, 3050},       {V(8, 0, 1), 0, 8000},          {V(10, 0), 0, 9000},
      {V(0, 9), 0, 0},                 {0, 0, 0},                      {V(1, 0), 0, 1000},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ClrVersionCode(c.version, c.release), c.code) << Utf8(FormatVersion(c.version)) << " " << c.release;
  }
}

TEST(BrowserVersionCode, ExactRowElseTheLastBelow) {
  struct Case {
    uint64_t version;
    int32_t code;
  };
  const Case kCases[] = {
      {V(5, 0, 2614, 3500), 5000},  // the first 5.0 release counts as 5.0
      {V(5, 0, 2614, 3501), 5010},  {V(5, 50, 4807), 5502}, {V(5, 50, 4900), 5502}, {V(4, 72, 3110), 4011},
      {V(9, 11, 19041, 1), 11000},  {V(9, 10), 10000},      {V(11, 0, 9600), 11000}, {V(99, 0), 11000},
      {V(4, 0), 0},                 {0, 0},                 {V(6, 0, 2900), 6001},
  };
  for (const Case& c : kCases) EXPECT_EQ(BrowserVersionCode(c.version), c.code) << std::hex << c.version;
}

// Writes and removes the runtime keys; a machine that already has them is
// not touched.
class DotNetDetection : public PredefinedTest {
 protected:
  static constexpr const wchar_t* kSharedFx = LR"(SOFTWARE\dotnet)";
  static constexpr const wchar_t* kAspNet = LR"(SOFTWARE\Microsoft\ASP.NET Core)";

  void SetUp() override {
    PredefinedTest::SetUp();
    if (KeyExists(kSharedFx, KEY_WOW64_32KEY) || KeyExists(kAspNet, KEY_WOW64_64KEY) ||
        KeyExists(kAspNet, KEY_WOW64_32KEY)) {
      GTEST_SKIP() << ".NET runtimes are registered on this machine";
    }
    owned_ = true;
    // The registry symbols of the machine would decide the CLR version; the
    // cases set them.
    for (uint32_t number : {kRegClr5Host, kRegClr4Version, kRegClr35Version, kRegClr3Version, kRegClr2Version,
                            kRegClr4Release, kRegIeVersion, kRegMdacVersion}) {
      SetSymbolValue(db(), number, L"");
    }
  }
  void TearDown() override {
    if (owned_) {
      RemoveTree(kSharedFx, KEY_WOW64_32KEY);
      RemoveTree(kAspNet, KEY_WOW64_64KEY);
      RemoveTree(kAspNet, KEY_WOW64_32KEY);
    }
    PredefinedTest::TearDown();
  }

  static bool KeyExists(const wchar_t* path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static void RemoveTree(const wchar_t* path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, view, 0);
  }
  static HKEY Create(const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << Utf8(path);
    return key;
  }
  static void SharedFxValue(const wchar_t* arch, const wchar_t* framework, const wchar_t* name, DWORD type,
                            DWORD data) {
    HKEY key = Create(std::wstring(LR"(SOFTWARE\dotnet\Setup\InstalledVersions\)") + arch + L"\\sharedfx\\" + framework,
                      KEY_WOW64_32KEY);
    if (type == REG_DWORD) {
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    } else {
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 4);
    }
    RegCloseKey(key);
  }
  static void AspNetVersion(REGSAM view, const wchar_t* major, const wchar_t* subkey, const wchar_t* version) {
    HKEY key = Create(std::wstring(kAspNet) + LR"(\Shared Framework\)" + major + L"\\" + subkey, view);
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

  bool owned_ = false;
  DotNetFacts facts_;
};

TEST_F(DotNetDetection, SharedFrameworkValuesCountByTypeDataAndMajor) {
  SharedFxValue(L"x64", L"Microsoft.NETCore.App", L"8.0.1", REG_DWORD, 1);
  SharedFxValue(L"x64", L"Microsoft.NETCore.App", L"8.0.7", REG_DWORD, 0);   // data 0: not installed
  SharedFxValue(L"x64", L"Microsoft.NETCore.App", L"8.0.9", REG_SZ, 0);      // another type
  SharedFxValue(L"x64", L"Microsoft.NETCore.App", L"80.0.1", REG_DWORD, 1);  // major 80, not 8
  SharedFxValue(L"x64", L"Microsoft.NETCore.App", L"8.0", REG_DWORD, 1);     // too short for a version
  SharedFxValue(L"x64", L"Microsoft.NETCore.App", L"9.0.2", REG_DWORD, 1);
  SharedFxValue(L"x64", L"Microsoft.NETCore.App", L"9.0.10", REG_DWORD, 1);
  SharedFxValue(L"arm64", L"Microsoft.WindowsDesktop.App", L"10.0.0", REG_DWORD, 1);
  SharedFxValue(L"x86", L"Microsoft.NETCore.App", L"8.0.7", REG_DWORD, 0);  // key present, nothing counts
  SetSymbolValue(db(), 610, L"untouched");  // 7 x86: key present, but for other majors
  SetSymbolValue(db(), 641, L"untouched");  // 10 x64: no NETCore value for 10
  SetSymbolValue(db(), 617, L"untouched");  // desktop x64: no key at all

  DetectDotNetRuntimes(db(), facts_);
  EXPECT_EQ(Raw(615), L"8.0.1.0");    // VersionNetCore8x64
  EXPECT_EQ(Raw(632), L"9.0.10.0");   // the highest, compared as versions
  EXPECT_EQ(Raw(643), L"10.0.0.0");   // VersionNetDesk10a64
  EXPECT_EQ(Raw(616), L"");           // VersionNetCore8x86
  EXPECT_EQ(Raw(610), L"");
  EXPECT_EQ(Raw(641), L"");
  EXPECT_EQ(Raw(617), L"untouched");  // a missing key leaves the symbol as it was
  EXPECT_EQ(Raw(624), L"");           // the 64-bit view has none of it (arm64 NETCore 8: no key)
}

TEST_F(DotNetDetection, AspNetCoreReadsTheVersionOfEachSubkeyPerView) {
  AspNetVersion(KEY_WOW64_64KEY, L"v8.0", L"8.0.1", L"8.0.1");
  AspNetVersion(KEY_WOW64_64KEY, L"v8.0", L"8.0.11", L"8.0.11");
  AspNetVersion(KEY_WOW64_64KEY, L"v8.0", L"9.0.0", L"9.0.0");  // another major below v8.0
  AspNetVersion(KEY_WOW64_32KEY, L"v8.0", L"8.0.3", L"8.0.3");
  SetSymbolValue(db(), 629, L"untouched");

  DetectDotNetRuntimes(db(), facts_);
  EXPECT_EQ(Raw(613), L"8.0.11.0");  // VersionAspCore8x64
  EXPECT_EQ(Raw(621), L"8.0.11.0");  // a64 reads the 64-bit view too
  EXPECT_EQ(Raw(614), L"8.0.3.0");   // x86 reads the 32-bit view
  EXPECT_EQ(Raw(629), L"untouched");
}

TEST_F(DotNetDetection, ClrVersionFromTheFirstRegistrySymbolRaisedByTheRuntimeFiles) {
  SetSymbolValue(db(), kRegClr4Version, L"4.8.04084");
  SetSymbolValue(db(), kRegClr35Version, L"3.5.30729.4926");
  SetSymbolValue(db(), kRegClr4Release, L"528040");
  DetectDotNetRuntimes(db(), facts_);
  EXPECT_EQ(facts_.clrVersion, V(4, 8, 4084));
  EXPECT_EQ(facts_.clrRelease, 528040u);
  EXPECT_EQ(Raw(kMsiNetAssemblySupport), L"4.8.4084.0");
  EXPECT_EQ(Raw(kVersionClr), L"4080");

  SetSymbolValue(db(), kRegClr5Host, L"8.0.1");  // first in the order
  SetSymbolValue(db(), kRegClr4Release, L"");
  DotNetFacts facts;
  facts.runtimeFileVersions[1] = V(8, 0, 2);
  DetectDotNetRuntimes(db(), facts);
  EXPECT_EQ(facts.clrVersion, V(8, 0, 2));
  EXPECT_EQ(Raw(kMsiNetAssemblySupport), L"8.0.2.0");
  EXPECT_EQ(Raw(kVersionClr), L"8000");

  // Nothing in the registry: the setup state's values stay and decide.
  SetSymbolValue(db(), kRegClr5Host, L"");
  SetSymbolValue(db(), kRegClr4Version, L"");
  SetSymbolValue(db(), kRegClr35Version, L"");
  DotNetFacts known;
  known.clrVersion = V(4, 0, 30319);
  DetectDotNetRuntimes(db(), known);
  EXPECT_EQ(known.clrVersion, V(4, 0, 30319));
  EXPECT_EQ(Raw(kVersionClr), L"4000");
}

TEST_F(DotNetDetection, OtherVersionSymbolsAndFolders) {
  facts_.sideBySideVersion = 0;
  facts_.installerVersion = V(5, 0, 19041, 1);
  facts_.browserVersion = V(8, 0);
  facts_.runtimeFolder = LR"(C:\Windows\Microsoft.NET\Framework64\v4.0.30319)";
  facts_.assemblyCacheRoot = LR"(C:\Windows\assembly)";
  SetSymbolValue(db(), kRegIeVersion, L"11.0.19041.1");
  SetSymbolValue(db(), kRegMdacVersion, L"6.3.9600.16384");
  DetectDotNetRuntimes(db(), facts_);
  EXPECT_EQ(Raw(kMsiWin32AssemblySupport), L"");
  EXPECT_EQ(Raw(kVersionMsi), L"5.0.19041.1");
  EXPECT_EQ(facts_.browserVersion, V(11, 0, 19041, 1));
  EXPECT_EQ(Raw(kVersionIe), L"11000");
  EXPECT_EQ(Raw(kVersionMdac), L"960003");  // third part x 100 + second part
  EXPECT_STREQ(SystemFolderEntry(kFolderDotNetRuntime), facts_.runtimeFolder.c_str());
  EXPECT_STREQ(SystemFolderEntry(kFolderAssemblyCache), facts_.assemblyCacheRoot.c_str());

  // A registry version below the known one does not lower it.
  SetSymbolValue(db(), kRegIeVersion, L"6.0");
  facts_.sideBySideVersion = V(6, 0, 7601);
  DetectDotNetRuntimes(db(), facts_);
  EXPECT_EQ(facts_.browserVersion, V(11, 0, 19041, 1));
  EXPECT_EQ(Raw(kMsiWin32AssemblySupport), L"6.0.7601.0");
}

}  // namespace
}  // namespace vel::testing
