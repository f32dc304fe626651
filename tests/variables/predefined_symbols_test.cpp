// The table of predefined symbols: numbers, names, the values of the telling
// rows, and that every value refers only to symbols and functions that exist.
#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>

#include "variables/condition.h"
#include "tests/variables/predefined_test_support.h"

namespace vel::testing {
namespace {

// Checks the table of predefined symbols in two ways. The PredefinedTable tests walk the rows
// directly, without a database, and look at numbering, names, stored expressions and the names
// inside those expressions. The PredefinedValues tests expand the same rows in a database and
// compare the results with system values, localized folder names and conditions. Names are folded
// to upper case for A to Z only, so comparisons ignore case without depending on the locale.
std::wstring Upper(const wchar_t* text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  }
  return out;
}

// The helper rows share number 0, so a lookup makes sense for numbered rows only. A number without
// a row gives null, which callers have to check before they use the result.
const PredefinedSymbolRow* Row(uint32_t number) {
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

TEST(PredefinedTable, NumbersAscendNamesAreUniqueHelpersLast) {
  std::set<std::wstring> names;
  uint32_t previous = 0;
  bool helpers = false;
  size_t numbered = 0;
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    ASSERT_NE(row.name, nullptr);
    ASSERT_NE(row.value, nullptr) << Utf8(row.name);
    // Names are compared without case, so PRIMARYFOLDER and PrimaryFolder would count as
    // duplicates. insert reports through second whether the name was new.
    EXPECT_TRUE(names.insert(Upper(row.name)).second) << "duplicate name " << Utf8(row.name);
    // Number 0 marks the helper rows, such as the _Loc fallbacks. Skipping them here leaves
    // previous and the count to the numbered rows; the flag makes a numbered row that follows a
    // helper fail.
    if (row.number == 0) {
      helpers = true;
      continue;
    }
    EXPECT_FALSE(helpers) << "numbered row after the helpers: " << row.number;
    // Strictly greater also rules out a number that is used twice.
    EXPECT_GT(row.number, previous) << Utf8(row.name);
    previous = row.number;
    ++numbered;
  }
  // 1-2, 100-120, 200-220, eleven of 300-320, 400-480, 486-499, 500-521,
  // 523-533, 600 and 43 of 601-645.
  EXPECT_EQ(numbered, 227u);
}

TEST(PredefinedTable, NumbersFallInTheirRanges) {
  struct Range {
    uint32_t first, last;
    size_t count;
  };
  // The counts add up to 227, the total of the test above, so no numbered row can lie outside
  // these ranges. Gaps explain the smaller counts: 500 to 533 spans 34 numbers and lacks 522, and
  // 600 to 645 spans 46 and lacks 619 and 620.
  const Range kRanges[] = {{1, 2, 2},       {100, 120, 21}, {200, 220, 21}, {300, 320, 11},
                           {400, 499, 95},  {500, 533, 33}, {600, 645, 44}};
  for (const Range& range : kRanges) {
    size_t count = 0;
    for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
      if (row.number >= range.first && row.number <= range.last) ++count;
    }
    EXPECT_EQ(count, range.count) << range.first << "-" << range.last;
  }
  for (uint32_t missing : {302u, 303u, 306u, 312u, 481u, 485u, 522u, 619u, 620u}) {
    EXPECT_EQ(Row(missing), nullptr) << missing;
  }
}

TEST(PredefinedTable, TellingRowsCarryTheirValues) {
  struct Telling {
    uint32_t number;
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* value64;
  };
  // The two null cases differ. A null value means that the plain text is not compared, as for row
  // 116, while a null value64 demands that the row has no 64-bit text.
  const Telling kTelling[] = {
      {100, L"CommonFilesFolder", LR"(<@<HKLM>\<WinCurVer>\CommonFilesDir=_LocCommonFilesFolder>)",
       LR"(<@64:<HKLM>\<WinCurVer>\CommonFilesDir (x86)=_LocCommonFilesFolder>)"},
      {102, L"ProgramFilesFolder", LR"(<@<HKLM>\<WinCurVer>\ProgramFilesDir=_LocProgramFilesFolder>)",
       LR"(<@64:<HKLM>\<WinCurVer>\ProgramFilesDir (x86)=_LocProgramFilesFolder>)"},
      {105, L"SystemFolder", LR"(<$syspath(0)=!<WindowsFolder>\System32>)", LR"(<$syspath(1)=!<WindowsFolder>\SysWow64>)"},
      {106, L"TempFolder", LR"(<$syspath(4)=%TEMP=!<WindowsVolume>\Temp>)", nullptr},
      {107, L"WindowsFolder", LR"(<$syspath(2)=%windir=!C:\Windows>)", nullptr},
      {108, L"WindowsVolume", L"<%SystemDrive>", nullptr},
      {116, L"ProgramFiles64Folder", nullptr, LR"(<@64:<HKLM>\<WinCurVer>\ProgramFilesDir=_LocProgramFiles64Folder>)"},
      {201, L"AppDataFolder", LR"(<$shpath(26)=@<ShellFoldersCU>\AppData=_LocAppDataFolder>)", nullptr},
      {301, L"CommonAppDataFolder", LR"(<$shpath(35)=@<ShellFoldersLM>\Common AppData=_LocCommonAppDataFolder>)",
       nullptr},
      {409, L"VelProductFolder", LR"(<VelFolder>\<ProductCode>)", nullptr},
      {411, L"UninstallRegPath", LR"(<HKAU>\<WinCurVer>\Uninstall\<UninstallKey>)", nullptr},
      {413, L"PreinstallFolder", LR"(<TempFolder>\<SessionID>)", nullptr},
      {418, L"VelFolder", LR"(<WindowsFolder>\Installer)", nullptr},
      {424, L"LogonUser", L"<$sysval(30)>", nullptr},
      {426, L"PRIMARYFOLDER", L"INSTALLDIR", nullptr},
      {436, L"VersionNT", L"<$ifte(`<$sysval(5)> = 2`, <$sysval(10)>, 0)>", nullptr},
      {512, L"UILevel", L"<VlsQuiet>", nullptr},
      {530, L"VlsMBTimeOut", L"300", nullptr},
      {533, L"VlsUserAgent", L"Mozilla/%M (compatible; MSIE %I; Windows NT %W)", nullptr},
  };
  for (const Telling& t : kTelling) {
    // The assertion on the next line ends the test on a missing number, before the row is
    // dereferenced.
    const PredefinedSymbolRow* row = Row(t.number);
    ASSERT_NE(row, nullptr) << t.number;
    EXPECT_STREQ(row->name, t.name);
    if (t.value) {
      EXPECT_STREQ(row->value, t.value) << t.number;
    }
    if (t.value64) {
      ASSERT_NE(row->value64, nullptr) << t.number << " needs flag 0x1";
      EXPECT_STREQ(row->value64, t.value64) << t.number;
    } else {
      EXPECT_EQ(row->value64, nullptr) << t.number << " carries no 64-bit value";
    }
  }
}

// The code that mirrors setup state addresses symbols through these constants. A constant that no
// longer agreed with its row would store into a different symbol without any error, so each one is
// tied to the name it stands for.
TEST(PredefinedTable, MirroredAndNamedNumbersMatchTheirRows) {
  using namespace predefined;
  struct Named {
    uint32_t number;
    const wchar_t* name;
  };
  const Named kNamed[] = {
      {kSourceDir, L"SourceDir"},     {kSessionId, L"SessionID"},       {kInstallId, L"InstallID"},
      {kPrimaryFolder, L"PRIMARYFOLDER"}, {kVlsExitCode, L"VlsExitCode"}, {kVlsInstalled, L"VlsInstalled"},
      {kVlsQuiet, L"VlsQuiet"},       {kVlsRebootMode, L"VlsRebootMode"}, {kVlsRebootRequired, L"VlsRebootRequired"},
      {kVlsRunMode, L"VlsRunMode"},   {kVlsStatus, L"VlsStatus"},       {kVlsFilesInUse, L"VlsFilesInUse"},
      {kUiAllowCancel, L"UIAllowCancel"}, {kVlsUpgrade, L"VlsUpgrade"}, {kVlsInstallLevel, L"VlsInstallLevel"},
      {kVezPath, L"VezPath"},         {kVlsPath, L"VlsPath"},           {kVlsArguments, L"VlsArguments"},
      {kRegClr5Host, L"RegCLR5Host"}, {kRegClr4Release, L"RegCLR4Release"}, {kVersionMdac, L"VersionMDAC"},
      {kRegMdacVersion, L"RegMDACVersion"}, {kVersionIe, L"VersionIE"}, {kRegIeVersion, L"RegIEVersion"},
      {kMsiWin32AssemblySupport, L"MsiWin32AssemblySupport"}, {kMsiNetAssemblySupport, L"MsiNetAssemblySupport"},
      {kVersionClr, L"VersionCLR"},   {kVersionMsi, L"VersionMsi"},     {kVelFolder, L"VelFolder"},
      {kProgramFilesXFolder, L"ProgramFilesXFolder"}, {kCommonFilesXFolder, L"CommonFilesXFolder"},
      {kPrimaryVolumeSpaceRemaining, L"PrimaryVolumeSpaceRemaining"},
  };
  for (const Named& n : kNamed) {
    const PredefinedSymbolRow* row = Row(n.number);
    ASSERT_NE(row, nullptr) << n.number;
    EXPECT_STREQ(row->name, n.name) << n.number;
  }
}

TEST(PredefinedTable, DotNetRowsAreNamedByFamilyMajorAndArchitecture) {
  struct Runtime {
    uint32_t number;
    const wchar_t* family;
    int major;
    const wchar_t* arch;
  };
  // The numbers follow no formula: AspCore 8 has 613 and 614 for x64 and x86 but 621 for a64, and
  // AspCore 6 and 7 have no a64 row. The mapping is therefore written out in full.
  const Runtime kRuntimes[] = {
      {601, L"AspCore", 6, L"x64"},  {602, L"AspCore", 6, L"x86"},  {607, L"AspCore", 7, L"x64"},
      {608, L"AspCore", 7, L"x86"},  {621, L"AspCore", 8, L"a64"},  {613, L"AspCore", 8, L"x64"},
      {614, L"AspCore", 8, L"x86"},  {628, L"AspCore", 9, L"a64"},  {629, L"AspCore", 9, L"x64"},
      {630, L"AspCore", 9, L"x86"},  {637, L"AspCore", 10, L"a64"}, {638, L"AspCore", 10, L"x64"},
      {639, L"AspCore", 10, L"x86"}, {622, L"NetCore", 6, L"a64"},  {603, L"NetCore", 6, L"x64"},
      {604, L"NetCore", 6, L"x86"},  {623, L"NetCore", 7, L"a64"},  {609, L"NetCore", 7, L"x64"},
      {610, L"NetCore", 7, L"x86"},  {624, L"NetCore", 8, L"a64"},  {615, L"NetCore", 8, L"x64"},
      {616, L"NetCore", 8, L"x86"},  {631, L"NetCore", 9, L"a64"},  {632, L"NetCore", 9, L"x64"},
      {633, L"NetCore", 9, L"x86"},  {640, L"NetCore", 10, L"a64"}, {641, L"NetCore", 10, L"x64"},
      {642, L"NetCore", 10, L"x86"}, {625, L"NetDesk", 6, L"a64"},  {605, L"NetDesk", 6, L"x64"},
      {606, L"NetDesk", 6, L"x86"},  {626, L"NetDesk", 7, L"a64"},  {611, L"NetDesk", 7, L"x64"},
      {612, L"NetDesk", 7, L"x86"},  {627, L"NetDesk", 8, L"a64"},  {617, L"NetDesk", 8, L"x64"},
      {618, L"NetDesk", 8, L"x86"},  {634, L"NetDesk", 9, L"a64"},  {635, L"NetDesk", 9, L"x64"},
      {636, L"NetDesk", 9, L"x86"},  {643, L"NetDesk", 10, L"a64"}, {644, L"NetDesk", 10, L"x64"},
      {645, L"NetDesk", 10, L"x86"},
  };
  for (const Runtime& r : kRuntimes) {
    const PredefinedSymbolRow* row = Row(r.number);
    ASSERT_NE(row, nullptr) << r.number;
    // Number 621 gives "Version" + "AspCore" + "8" + "a64", that is VersionAspCore8a64.
    EXPECT_EQ(std::wstring(row->name), std::wstring(L"Version") + r.family + std::to_wstring(r.major) + r.arch);
    // The shipped value is empty, so a runtime that has not been detected reads as no version.
    EXPECT_STREQ(row->value, L"") << r.number;
  }
}

TEST(PredefinedTable, ShellFoldersFallBackToTheirLocSymbol) {
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    if (row.number < 200 || row.number > 320) continue;
    std::wstring value = row.value;
    if (value.find(L"$syspath(") != std::wstring::npos) continue;  // the profile folders
    // For row 201 this gives "=_LocAppDataFolder>". The closing bracket belongs to the text, so
    // the fallback has to be the last alternative of the expression.
    std::wstring fallback = std::wstring(L"=_Loc") + row.name + L">";
    // The size comparison demands something in front of the fallback, so a value that consists of
    // nothing else fails.
    EXPECT_TRUE(value.size() > fallback.size() && value.ends_with(fallback)) << Utf8(value);
    bool found = false;
    for (const PredefinedSymbolRow& helper : PredefinedSymbolTable()) {
      // The search is limited to helper rows, so a numbered row of the same name would not satisfy
      // it.
      if (helper.number == 0 && std::wstring(L"_Loc") + row.name == helper.name) found = true;
    }
    EXPECT_TRUE(found) << Utf8(row.name);
  }
}

// Every name that a value refers to (a reference "<Name" or a later
// alternative "=Name") is a row, whether or not an expansion reaches it.
TEST(PredefinedTable, EveryNamedAlternativeIsARow) {
  std::set<std::wstring> names;
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) names.insert(Upper(row.name));
  size_t checked = 0;
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    // Both texts are scanned, whichever of them this build uses, so a wrong name in the other one
    // is found too. Rows without a 64-bit text carry null there.
    for (const wchar_t* text : {row.value, row.value64}) {
      if (!text) continue;
      std::wstring value(text);
      for (size_t at = 0; at < value.size(); ++at) {
        // The scan does not skip past a name it has found, so nested references and each later
        // alternative are visited as well.
        if (value[at] != L'<' && value[at] != L'=') continue;
        size_t end = value.find_first_of(L"=<>\\(),` ", at + 1);
        // The name runs from the character after the marker up to the next delimiter or the end of
        // the text. In "<VelFolder>\<ProductCode>" the first marker is at 0 and the delimiter at
        // 10, which leaves 10 - 0 - 1 = 9 characters, VelFolder.
        std::wstring name = value.substr(at + 1, (end == std::wstring::npos ? value.size() : end) - at - 1);
        // Literals, environment, registry, functions and numbers are no symbol names.
        if (name.empty() || wcschr(L"!%@$#?0123456789", name[0])) continue;
        EXPECT_TRUE(names.count(Upper(name.c_str()))) << Utf8(row.name) << " refers to " << Utf8(name);
        ++checked;
      }
    }
  }
  // A lower bound on the references that were checked keeps the test from passing when the scan
  // finds nothing.
  EXPECT_GT(checked, 100u);
}

// Adds nothing to the base fixture. The tests below do not call InitSymbols, so they expand the
// shipped expressions and not values resolved at start-up.
class PredefinedValues : public PredefinedTest {};

// Every value expands without naming an unknown symbol or function, in the
// default language and in German.
TEST_F(PredefinedValues, EveryReferenceNamesAnExistingSymbolOrFunction) {
  for (LANGID language : {LANGID(0), LANGID(1031)}) {
    // The hook is a lambda without captures, so it reads the language through a static variable.
    // Being static, it is initialised once, which is why the assignment below is a separate
    // statement.
    static LANGID current;
    current = language;
    Host().uiLanguage = [] { return current; };
    // A new capture for each language keeps the log lines of one pass out of the checks of the
    // other.
    LogCapture log(L"predefined_refs");
    // The expansion runs for its log entries alone; the resulting text is dropped.
    for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) Value(row.name);
    // The text after << is evaluated only when the expectation fails. The list then has at least
    // one line, so the index 0 is valid.
    EXPECT_TRUE(log.Lines(0x7A03C).empty()) << "unknown symbol: " << log.Lines(0x7A03C)[0];
    EXPECT_TRUE(log.Lines(0x7A03B).empty()) << "unknown function: " << log.Lines(0x7A03B)[0];
    EXPECT_TRUE(log.Lines(0x7A03D).empty()) << "unknown number: " << log.Lines(0x7A03D)[0];
  }
}

TEST_F(PredefinedValues, LocalizedFallbackFollowsTheLanguage) {
  Record* profile = FindSymbolByNumber(db(), 213);
  ASSERT_NE(profile, nullptr);
  // A fixed profile folder makes the expected paths independent of the user who runs the tests.
  SetSymbolValue(profile, LR"(C:\Users\Test)");
  EXPECT_EQ(Value(L"_LocAppDataFolder"), LR"(C:\Users\Test\Application Data)");
  // Nothing is initialised again after the switch. The fallback is an expression, so the next read
  // already picks the folder name of the new language.
  Host().uiLanguage = [] { return LANGID(1031); };
  EXPECT_EQ(Value(L"_LocAppDataFolder"), LR"(C:\Users\Test\Anwendungsdaten)");
}

// The system facts read through the system values.
TEST_F(PredefinedValues, FactRowsReadTheSystemValues) {
  struct Fact {
    uint32_t number;
    const wchar_t* same;
  };
  const Fact kFacts[] = {
      {412, L"<$sysval(28)>"}, {431, L"<$sysval(24)>"}, {432, L"<$sysval(14)>"}, {434, L"<$sysval(27)>"},
      {438, L"<$sysval(2)>"},  {442, L"<$sysval(17)>"}, {444, L"<$sysval(16)>"}, {460, L"<$sysval(7)>"},
      {477, L"<$sysval(29)>"}, {479, L"<$sysval(9)>"},  {525, L"<$sysval(32)>"},
  };
  // Both sides are expanded on the running system, so the test holds on any machine and checks
  // just that the row passes on the system value with that index.
  for (const Fact& f : kFacts) EXPECT_EQ(Value(f.number), Expand(f.same)) << f.number;

  std::wstring nt = Expand(L"<$sysval(10)>");
  // The shipped expression keeps the blank before its second argument.
  EXPECT_EQ(Value(436), L" " + nt);  // Wine is of the NT family
  EXPECT_EQ(Value(435), L"0");
  // The tests run as a 64-bit program on 64-bit Windows.
  EXPECT_EQ(Value(448), nt);
  EXPECT_EQ(Value(491), L"0");
  EXPECT_NE(Value(447), L"0");
  EXPECT_EQ(Value(445), L"0");
  EXPECT_EQ(Value(424), Expand(L"<$sysval(30)>"));
  // Without this check the comparison above would also pass if both sides were empty.
  EXPECT_FALSE(Value(424).empty());
}

// Conditions read the facts as numbers, the leading blank of VersionNT included.
TEST_F(PredefinedValues, FactRowsServeConditions) {
  std::wstring nt = Expand(L"<$sysval(10)>");
  struct Case {
    std::wstring condition;
    int expected;
  };
  // The version is put into the conditions at run time because it depends on the system. A bare
  // name such as Version9X tests its value, so 0 makes the condition false. The AdminUser row
  // expects the tests to run with administrator rights.
  const Case kCases[] = {
      {L"VersionNT = " + nt, 1}, {L"VersionNT >= 500", 1}, {L"VersionNT64 = " + nt, 1},
      {L"VersionNT32", 0},       {L"Version9X", 0},        {L"VersionNT64 AND VersionNT", 1},
      {L"MsiAMD64 > 0", 1},      {L"Intel", 0},            {L"AdminUser", 1},
  };
  for (const Case& c : kCases) {
    // Both sides are reduced to true or false, so a condition may return any non-zero number for
    // true.
    EXPECT_EQ(EvaluateCondition(db(), c.condition.c_str(), L"test") != 0, c.expected != 0) << Utf8(c.condition);
  }
}

}  // namespace
}  // namespace vel::testing
