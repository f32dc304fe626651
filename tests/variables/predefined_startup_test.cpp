// InitSymbols on a database that carries the predefined symbols, with the
// setup facts injected.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "runtime/runtime_context.h"
#include "runtime/version_text.h"
#include "variables/system_value.h"
#include "tests/variables/predefined_test_support.h"

namespace vel::testing {
namespace {

using namespace predefined;

// Feeds setup facts into InitSymbols and checks what it leaves in the symbol database, in the
// facts themselves and in the host hooks. A test fills facts_ or a local StartupSymbolFacts, calls
// InitSymbols, then reads stored text with Raw or expanded text with Value. InitSymbols also
// writes back into the facts, for example the source folder and the archive path, so a second call
// with the same object starts from the results of the first. Tests that call it twice rely on this
// or change the facts in between.
class InitSymbolsTest : public PredefinedTest {
 protected:
  StartupSymbolFacts facts_;
};

// Empty text passes, so the caller checks the length separately. Lower-case digits are refused.
bool IsUpperHex(const std::wstring& text) {
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
  }
  return true;
}

TEST_F(InitSymbolsTest, SessionIdIsTheRunsSeedAndNamesTheWorkingFolder) {
  InitSymbols(db(), facts_);
  std::wstring session = Raw(kSessionId);
  ASSERT_EQ(session.size(), 8u) << Utf8(session);
  EXPECT_TRUE(IsUpperHex(session)) << Utf8(session);
  wchar_t expected[16];
  // The format pads to eight digits, so a seed of 0x1A2B is expected as 00001A2B. The cast gives
  // the argument the type that "l" requires.
  swprintf(expected, 16, L"%08lX", static_cast<unsigned long>(Runtime()->randomSeedFolded));
  EXPECT_EQ(session, expected);
  // Symbol 413 is built from the temp folder and the session id, so both must come from the same
  // start-up.
  EXPECT_EQ(Value(413), Value(106) + L"\\" + session);
  // A second initialisation in the same process keeps the same identity.
  InitSymbols(db(), facts_);
  EXPECT_EQ(Raw(kSessionId), session);
}

TEST_F(InitSymbolsTest, InstallIdentityOnlyForFirstInstallationsAndFixed) {
  InitSymbols(db(), facts_);
  // The facts do not mark a first installation here, so the identity stays empty until
  // freshPackage is set below.
  EXPECT_EQ(Raw(kInstallId), L"");

  facts_.freshPackage = true;
  InitSymbols(db(), facts_);
  std::wstring identity = Raw(kInstallId);
  GUID parsed{};
  bool complete = false;
  ParseGuid(identity.c_str(), &parsed, &complete);
  EXPECT_TRUE(complete) << Utf8(identity);
  // 32 hex digits, four hyphens and two braces make 38 characters. Index 15 is then the first
  // digit of the third group: the brace is at 0, eight digits follow up to 8, a hyphen at 9, four
  // digits up to 13 and a hyphen at 14.
  EXPECT_EQ(identity.size(), 38u);
  EXPECT_EQ(identity[15], L'4');  // the third group carries 0x4000
  // Stored, not an expression: every read gives the same identity.
  EXPECT_EQ(Value(kInstallId), identity);
  EXPECT_EQ(Value(kInstallId), identity);
}

TEST_F(InitSymbolsTest, ArgumentsAreJoinedAndQuoted) {
  struct Case {
    std::vector<std::wstring> arguments;
    const wchar_t* joined;
  };
  // Arguments are joined with one blank. Blanks, tabs, quotes, "=" and the listed punctuation
  // force quotes around an argument, and a quote inside is doubled, so say "hi" becomes "say
  // ""hi""". Backslashes, slashes, colons, dots and hyphens do not.
  const Case kCases[] = {
      {{}, L""},
      {{L"a", L"b c", L"say \"hi\""}, LR"(a "b c" "say ""hi""")"},
      {{L"x=1", L"tab\there", L"plain"}, L"\"x=1\" \"tab\there\" plain"},
      {{L"*", L"?", L"&", L"<", L">", L"[", L"]", L"{", L"}", L"^", L";", L"!", L"'", L"+", L",", L"`", L"~"},
       LR"("*" "?" "&" "<" ">" "[" "]" "{" "}" "^" ";" "!" "'" "+" "," "`" "~")"},
      {{L"C:\\path\\file.txt", L"/q", L"-x:y"}, LR"(C:\path\file.txt /q -x:y)"},
      {{L""}, L"\"\""},  // an empty argument survives as ""
      {{L"a", L"", L"b"}, L"a \"\" b"},
  };
  for (const Case& c : kCases) EXPECT_EQ(JoinArguments(c.arguments), c.joined);

  facts_.unconsumedArguments = {L"a", L"b c", L"one\"quote"};
  InitSymbols(db(), facts_);
  EXPECT_EQ(Raw(kVlsArguments), LR"(a "b c" "one""quote")");
  EXPECT_EQ(Raw(kVlsPath), Runtime()->executablePath);
}

TEST_F(InitSymbolsTest, SourceFolderChoice) {
  struct Case {
    bool fresh;
    const wchar_t* given;     // the setup state's source folder
    const wchar_t* database;  // the database's value of 408
    const wchar_t* expected;
  };
  // A given folder wins in both modes. Without one, a first installation takes the start folder
  // even though the database has a value, while an installed copy prefers the database value and
  // falls back to the start folder when that is empty.
  const Case kCases[] = {
      {false, LR"(D:\given)", LR"(D:\db)", LR"(D:\given)"},
      {true, LR"(D:\given)", LR"(D:\db)", LR"(D:\given)"},
      {false, L"", LR"(D:\db)", LR"(D:\db)"},  // an installed copy keeps where it came from
      {true, L"", LR"(D:\db)", LR"(D:\start)"},
      {false, L"", L"", LR"(D:\start)"},
      {false, L"", L"<WindowsVolume>\\src", nullptr},  // an expression is expanded
  };
  for (const Case& c : kCases) {
    // InitSymbols stores its choice in this symbol, so the value has to be set again for each row.
    // The facts are local to the loop for the same reason.
    SetSymbolValue(db(), kSourceDir, c.database);
    StartupSymbolFacts facts;
    facts.freshPackage = c.fresh;
    facts.sourceFolder = c.given;
    facts.startFolder = LR"(D:\start)";
    InitSymbols(db(), facts);
    // The expected text of the expression row depends on the Windows volume of the machine, so it
    // is worked out here instead of standing in the table.
    std::wstring expected = c.expected ? c.expected : Expand(L"<WindowsVolume>\\src");
    EXPECT_EQ(facts.sourceFolder, expected) << Utf8(c.database);
    EXPECT_EQ(Value(kSourceDir), expected) << Utf8(c.database);
  }
}

TEST_F(InitSymbolsTest, SetupStateIsMirrored) {
  // The hook is a lambda without captures, so the list it fills is static. It outlives the test
  // body and is cleared before use.
  static std::vector<uint32_t> quietLevels;
  quietLevels.clear();
  Host().quietLevelChanged = [](uint32_t level) { quietLevels.push_back(level); };
  facts_.exitCode = 3010;
  facts_.deferredReplace = 1;
  facts_.quietLevel = 1;
  facts_.rebootOption = -1;
  facts_.rebootNeeded = 1;
  facts_.setupMode = 4;
  facts_.installStatus = -2;
  facts_.keepMarkedItems = 1;
  facts_.installScope = 2;
  facts_.archivePath = LR"(D:\pkg\Product.vez)";
  // A leftover progress value shows that start-up resets it: the table below expects 0.
  SetSymbolValue(db(), kVlsProgress, L"55");
  InitSymbols(db(), facts_);

  struct Mirror {
    uint32_t number;
    const wchar_t* value;
  };
  const Mirror kMirrors[] = {
      {kVlsExitCode, L"3010"}, {kVlsFilesInUse, L"1"}, {kVlsInstalled, L"1"},     {kVlsQuiet, L"1"},
      {kVlsRebootMode, L"-1"}, {kVlsRebootRequired, L"1"}, {kVlsRunMode, L"4"},   {kVlsStatus, L"-2"},
      {kVlsUpgrade, L"1"},     {kVlsInstallLevel, L"2"}, {kVezPath, LR"(D:\pkg\Product.vez)"},
      {kVlsProgress, L"0"},    {kVlsProgressPos, L"0"},  {kVlsProgressRange, L"0"}, {kUiAllowCancel, L"1"},
      {512, L"3"},  // UILevel follows the quiet level
  };
  for (const Mirror& m : kMirrors) EXPECT_EQ(Raw(m.number), m.value) << m.number;
  // The hook must have been called exactly once, with the level taken from the facts.
  EXPECT_EQ(quietLevels, std::vector<uint32_t>{1});

  facts_.freshPackage = true;
  facts_.cancelAllowed = false;
  // Quiet level 0 turns UILevel into 5, where level 1 gave 3 above.
  facts_.quietLevel = 0;
  InitSymbols(db(), facts_);
  EXPECT_EQ(Raw(kVlsInstalled), L"0");
  EXPECT_EQ(Raw(kUiAllowCancel), L"0");
  EXPECT_EQ(Raw(512), L"5");
}

TEST_F(InitSymbolsTest, ArchivePathFromTheProductState) {
  static std::vector<std::wstring> offered;
  offered.clear();
  Host().archivePathChanged = [](const wchar_t* path) { offered.push_back(path); };
  // The product state fills the path only when the setup state has none.
  facts_.loadArchivePath = [](SetupDatabase& db, std::wstring& path) {
    // The hook may change both the path and the database, so it leaves a path that is already set
    // alone. That keeps F:\given.vez in the second half of the test.
    if (!path.empty()) return;
    path = LR"(E:\installed\from.vez)";
    SetSymbolValue(db, predefined::kVezPath, path);
  };
  InitSymbols(db(), facts_);
  EXPECT_EQ(facts_.archivePath, LR"(E:\installed\from.vez)");
  EXPECT_EQ(Raw(kVezPath), LR"(E:\installed\from.vez)");
  EXPECT_EQ(offered, std::vector<std::wstring>{LR"(E:\installed\from.vez)"});

  facts_.archivePath = LR"(F:\given.vez)";
  InitSymbols(db(), facts_);
  EXPECT_EQ(Raw(kVezPath), LR"(F:\given.vez)");
}

TEST_F(InitSymbolsTest, FoldersAreFilledAndProgramFoldersResolvedOnce) {
  InitSymbols(db(), facts_);
  // syspath reads the table through the hook.
  EXPECT_EQ(Expand(L"<$syspath(2)>"), SystemFolderEntry(kFolderWindows));
  EXPECT_EQ(Expand(L"<$syspath(7)>"), SystemFolderEntry(kFolderUserProfile));
  for (unsigned index = 0; index < kSystemFolderTableSize; ++index) {
    EXPECT_NE(SystemFolderEntry(index), nullptr) << index;
  }
  // The program and common files folders hold paths now, not expressions.
  for (uint32_t number : {kProgramFilesFolder, kProgramFiles64Folder, kCommonFilesFolder, kCommonFiles64Folder}) {
    std::wstring raw = Raw(number);
    // A "<" would mean that a reference is still stored. The size test in the next check comes
    // before the index read, so a short value fails without being read past its end.
    EXPECT_EQ(raw.find(L'<'), std::wstring::npos) << number << " " << Utf8(raw);
    EXPECT_EQ(raw.size() > 3 && raw[1] == L':', true) << number << " " << Utf8(raw);
  }
  // Later changes of what they referred to leave them alone.
  std::wstring programFiles = Value(kProgramFilesFolder);
  // These two symbols are what the shipped value of ProgramFilesFolder refers to. Had start-up
  // kept the expression, the new values would show in the read below.
  SetSymbolValue(db(), L"_LocProgramFilesFolder", LR"(Q:\elsewhere)");
  SetSymbolValue(db(), L"WinCurVer", L"SOFTWARE\\Nothing");
  EXPECT_EQ(Value(kProgramFilesFolder), programFiles);
}

TEST_F(InitSymbolsTest, EverySystemValueIsTracedOnce) {
  // The capture has to exist before InitSymbols runs, otherwise the trace lines written during
  // start-up are missed.
  LogCapture log(L"init_sysvals");
  InitSymbols(db(), facts_);
  std::vector<std::string> lines = log.Lines(0x70020);
  std::vector<int> seen(kSystemValueCount, 0);
  for (const std::string& line : lines) {
    // atoi stops at the first "|", so "12||" gives 12. The range check keeps other numbers from
    // indexing outside the counters.
    int index = atoi(line.c_str());
    if (index >= 0 && index < kSystemValueCount) ++seen[index];
  }
  for (int index = 0; index < kSystemValueCount; ++index) EXPECT_GE(seen[index], 1) << index;
  // The last 36 lines are the start-up list, 0 to 35 in order.
  ASSERT_GE(lines.size(), static_cast<size_t>(kSystemValueCount));
  for (int index = 0; index < kSystemValueCount; ++index) {
    const std::string& line = lines[lines.size() - kSystemValueCount + index];
    // The bars belong to the prefix: without them "1" would also match a line for 10 or 11.
    EXPECT_EQ(line.rfind(std::to_string(index) + "||", 0), 0u) << line;
  }
}

TEST_F(InitSymbolsTest, DatabaseWithoutSymbolsIsLeftAlone) {
  DatabasePtr empty = CreateDatabase();
  facts_.freshPackage = true;
  // Both facts would give start-up something to store, so an unchanged record count of 0 shows
  // that it creates no symbols of its own.
  facts_.unconsumedArguments = {L"x"};
  InitSymbols(*empty, facts_);
  EXPECT_EQ(empty->recordCount, 0u);
  EXPECT_EQ(facts_.sourceFolder, facts_.startFolder);
}

}  // namespace
}  // namespace vel::testing
