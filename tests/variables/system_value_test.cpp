// The numbered system values: their sources, formats, traces and the install
// identity.
#include "variables/system_value.h"

#include <cstring>
#include <regex>
#include <string>

#include "runtime/string_buffer.h"
#include "runtime/version_text.h"
#include "tests/variables/variables_fixture.h"
#include "variables/system_facts.h"

namespace vel {
namespace {

using testing::LogCapture;
using testing::Utf8;

// Facts set by a test stay in force after it, so the teardown gathers the real ones again for
// whichever test runs next.
class SystemValueTest : public testing::VariablesTest {
 protected:
  void TearDown() override {
    SetSystemFacts(GatherSystemFacts());
    VariablesTest::TearDown();
  }
  std::wstring Value(int index, const wchar_t* argument = L"") {
    wchar_t out[512];
    SystemValue(&db(), index, argument, out, BufferLast(out));
    return out;
  }
};

TEST_F(SystemValueTest, EveryIndexTracesItsResultAndOthersAreRefused) {
  LogCapture log(L"sysval");
  std::vector<std::string> expected;
  for (int i = 0; i < kSystemValueCount; ++i) {
    // Skipped indexes are not even called, so they leave no line that the exact comparison below
    // would stumble over.
    if (i == 33 || i == 34) continue;  // new at every call
    std::wstring value = Value(i);
    // A trace line is index, argument and value with bars between them; the argument is empty
    // here, hence the two bars in a row.
    expected.push_back(std::to_string(i) + "||" + Utf8(value));
  }
  EXPECT_EQ(Value(36, L"x"), L"");
  EXPECT_EQ(Value(-1), L"");
  EXPECT_EQ(log.Lines(0x70020), expected);
  // Refused indexes go to a different identifier, with the argument but no value. The comparison
  // before this one also proves that they add nothing to the normal trace.
  EXPECT_EQ(log.Lines(0x7A03A), (std::vector<std::string>{"36|x", "-1|"}));
}

TEST_F(SystemValueTest, OsFactsComeFromTheFacts) {
  // Starting from gathered facts keeps the fields that are not overwritten below filled with real
  // data.
  SystemFacts facts = GatherSystemFacts();
  facts.os.dwMajorVersion = 10;
  facts.os.dwMinorVersion = 2;
  facts.os.dwBuildNumber = 19045;
  facts.os.wServicePackMajor = 1;
  facts.os.wServicePackMinor = 3;
  facts.os.dwPlatformId = VER_PLATFORM_WIN32_NT;
  wcscpy(facts.os.szCSDVersion, L"Service Pack 1");
  facts.os.wProductType = VER_NT_SERVER;
  // In decimal this is 256 + 16 + 2 = 274, the result of index 22 without an argument. With an
  // argument the value is masked: 0x10 leaves 16, and 0x80 leaves 0 because that bit is not set.
  facts.os.wSuiteMask = 0x0112;  // terminal server, single-user
  facts.editionCode = 13;
  // Sizes are given in units of 1048576 bytes and a started unit counts as a whole one: three
  // units and 5 bytes give "4" at index 14, and 1048575 bytes give "1" at index 15.
  facts.memory.ullTotalPhys = 3 * 1048576ull + 5;
  facts.memory.ullTotalPageFile = 1048575;
  facts.colorBits = 24;
  facts.screenWidth = 1024;
  facts.screenHeight = 768;
  facts.dpiX = 96;
  facts.dpiY = 120;
  facts.userSid = L"S-1-5-21-1";
  facts.userDomain = L"DOMAIN";
  SetSystemFacts(facts);
  struct Case {
    int index;
    const wchar_t* argument;
    const wchar_t* expected;
  };
  // Index 10 joins the version numbers as major * 100 + minor, so 10 and 2 give 1002.
  for (Case c : {Case{0, L"", L"10"},    Case{1, L"", L"2"},      Case{2, L"", L"19045"},
                 Case{3, L"", L"1"},     Case{4, L"", L"3"},      Case{5, L"", L"2"},
                 Case{6, L"", L"Service Pack 1"}, Case{7, L"", L"3"}, Case{8, L"", L"13"},
                 Case{9, L"", L"1"},     Case{10, L"", L"1002"},  Case{14, L"", L"4"},
                 Case{15, L"", L"1"},    Case{16, L"", L"24"},    Case{17, L"", L"1024"},
                 Case{18, L"", L"768"},  Case{19, L"", L"96"},    Case{20, L"", L"120"},
                 Case{22, L"", L"274"},  Case{22, L"0x10", L"16"}, Case{22, L"0x80", L"0"},
                 Case{23, L"", L"0"},    Case{29, L"", L"S-1-5-21-1"}, Case{31, L"", L"DOMAIN"}}) {
    EXPECT_EQ(Value(c.index, c.argument), c.expected) << c.index << " " << Utf8(c.argument);
  }
  // Only the edition code differs from the facts above, so the change of index 9 from "1" to "0"
  // comes from it alone.
  facts.editionCode = 7;
  SetSystemFacts(facts);
  EXPECT_EQ(Value(9), L"0");
}

TEST_F(SystemValueTest, ValuesFromTheRunningSystem) {
  SYSTEM_INFO info;
  // The native query reports the real processor even to a 32-bit process, for which GetSystemInfo
  // would describe the emulated one.
  GetNativeSystemInfo(&info);
  EXPECT_EQ(Value(11), std::to_wstring(info.wProcessorArchitecture));
  EXPECT_EQ(Value(12), std::to_wstring(info.wProcessorLevel));
  EXPECT_EQ(Value(13), info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? L"2" : L"0");
  EXPECT_EQ(Value(21, L"0"), std::to_wstring(GetSystemMetrics(SM_CXSCREEN)));
  // SM_CXSCREEN is metric 0, so a missing argument and "0" ask for the same metric.
  EXPECT_EQ(Value(21), std::to_wstring(GetSystemMetrics(0)));
  EXPECT_EQ(Value(27), std::to_wstring(GetSystemDefaultLangID()));
  EXPECT_EQ(Value(28), std::to_wstring(GetUserDefaultLangID()));
  EXPECT_EQ(Value(32), std::to_wstring(GetCurrentProcessId()));
  wchar_t user[257];
  DWORD length = 257;
  ASSERT_TRUE(GetUserNameW(user, &length));
  EXPECT_EQ(Value(30), user);
  EXPECT_EQ(Value(24), L"1");  // every user is a full administrator here
  EXPECT_EQ(Value(29).rfind(L"S-1-", 0), 0u);
  EXPECT_EQ(Value(29), GatherSystemFacts().userSid);
}

TEST_F(SystemValueTest, DatesAndTimesByArgument) {
  struct Case {
    const wchar_t* argument;
    const char* pattern;
  };
  for (int index : {25, 26}) {
    // Arguments outside the known formats, here 9 and -1, fall back to the eight digits of format
    // 0.
    for (Case c : {Case{L"", "\\d{8}"}, Case{L"0", "\\d{8}"}, Case{L"1", "\\d{4}-\\d{2}-\\d{2}"},
                   Case{L"4", "\\d{6}"}, Case{L"5", "\\d{2}:\\d{2}:\\d{2}"}, Case{L"9", "\\d{8}"},
                   Case{L"-1", "\\d{8}"}}) {
      std::string value = Utf8(Value(index, c.argument));
      EXPECT_TRUE(std::regex_match(value, std::regex(c.pattern))) << index << " " << Utf8(c.argument) << ": " << value;
    }
    // These formats follow the locale, so no fixed pattern would hold on every machine; the check
    // is just that some text comes back.
    for (const wchar_t* locale : {L"2", L"3", L"6"}) EXPECT_FALSE(Value(index, locale).empty()) << index;
  }
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  wchar_t year[8];
  swprintf(year, 8, L"%04u", utc.wYear);
  // Index 25 is compared with the UTC clock, whose year can differ from the local one around New
  // Year.
  EXPECT_EQ(Value(25).substr(0, 4), year);
}

TEST_F(SystemValueTest, InstallIdentityAndRandomNumbersAreNewAtEveryCall) {
  // The third group must open with 4, the version digit of a random GUID. The fourth group has no
  // such fixed digit, because the second half of the identity is mixed with the package
  // identifier.
  std::regex identity("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::wstring first = Value(33);
  std::wstring second = Value(33);
  EXPECT_TRUE(std::regex_match(Utf8(first), identity)) << Utf8(first);
  EXPECT_NE(first, second);
  std::regex random("[0-9A-F]{8}");
  std::wstring a = Value(34);
  std::wstring b = Value(34);
  EXPECT_TRUE(std::regex_match(Utf8(a), random)) << Utf8(a);
  EXPECT_NE(a, b);
}

TEST_F(SystemValueTest, InstallIdentityMixesThePackageIdentifierReversibly) {
  GUID package = {0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
  // The raw bytes go into the database header, which is where index 33 takes the package
  // identifier from.
  std::memcpy(db().header.data() + kHeaderPackageCode, &package, sizeof(package));
  for (int round = 0; round < 20; ++round) {
    GUID id = NewInstallIdentity(package);
    EXPECT_EQ(id.Data3 & 0xF000, 0x4000);
    EXPECT_LT(id.Data3 & 0x0FFF, 4096);
    uint8_t bytes[16];
    uint8_t pkg[16];
    std::memcpy(bytes, &id, 16);
    std::memcpy(pkg, &package, 16);
    // Each byte of the second half is the XOR of its partner in the first half and both package
    // bytes. For i = 0 the package bytes are 0x67 (Data1 is stored low byte first) and 0x10, so
    // the two identity bytes always differ by 0x77, whatever the random part is.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[8 + i] ^ bytes[i] ^ pkg[i], pkg[8 + i]);
  }
  // The formatted value carries the same bytes.
  std::wstring text = Value(33);
  GUID parsed{};
  bool complete = false;
  ParseGuid(text.c_str(), &parsed, &complete);
  // The parsed bytes mean something only if the parser reports a complete GUID, so the test stops
  // here otherwise.
  ASSERT_TRUE(complete);
  uint8_t bytes[16];
  uint8_t pkg[16];
  std::memcpy(bytes, &parsed, 16);
  std::memcpy(pkg, &package, 16);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[8 + i] ^ bytes[i] ^ pkg[i], pkg[8 + i]) << i;
}

TEST_F(SystemValueTest, InstalledOfficeVersion) {
  EXPECT_EQ(Value(35), L"");  // none here
  const wchar_t* key = L"Software\\Microsoft\\Office\\16.0\\Common\\InstallRoot";
  HKEY created = nullptr;
  // The key is created in the 32-bit registry view, which matches the "32" expected for argument 1
  // below. Writing under HKEY_LOCAL_MACHINE needs administrator rights.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            &created, nullptr),
            ERROR_SUCCESS);
  const wchar_t path[] = L"C:\\Office16\\";
  RegSetValueExW(created, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof(path));
  RegCloseKey(created);
  EXPECT_EQ(Value(35), L"16");
  EXPECT_EQ(Value(35, L"1"), L"32");
  EXPECT_EQ(Value(35, L"2"), L"C:\\Office16\\");
  EXPECT_EQ(Value(35, L"3"), L"");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Office\\16.0");
  HKEY office = nullptr;
  // RegDeleteTreeW has no view flag and works in the view of the handle it is given, so the parent
  // key is opened in the 32-bit view first.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                    &office) == ERROR_SUCCESS) {
    RegDeleteTreeW(office, L"16.0");
    RegCloseKey(office);
  }
  // The empty result after the deletion shows that the registry is read again at every call, not
  // remembered.
  EXPECT_EQ(Value(35), L"");
}

}  // namespace
}  // namespace vel
