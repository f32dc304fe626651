// The built-in functions, called through references as packages write them.
#include "variables/functions.h"

#include <shlobj.h>

#include <string>
#include <vector>

#include "runtime/string_compare.h"
#include "runtime/system_error_text.h"
#include "runtime/version_info.h"
#include "runtime/version_text.h"
#include "tests/runtime/scratch_folder.h"
#include "tests/variables/variables_fixture.h"
#include "variables/reference_values.h"

namespace vel {
namespace {

using testing::LogCapture;
using testing::Utf8;

// Runs the built-in functions by expanding reference texts, so argument splitting, quoting and
// defaults are tested along with the functions. Most tests hand pairs of source and expected text
// to CheckAll; where the right answer depends on the machine, they obtain it from the system first
// and compare. Paths and other run-time values are stored in symbols and reach the functions as
// nested references. Several tests also capture the log, because a function that fails usually
// expands to an empty text and only the log tells why.
class FunctionsTest : public testing::VariablesTest {
 protected:
  void CheckAll(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> cases) {
    for (const auto& [source, expected] : cases) EXPECT_EQ(Expand(source), expected) << Utf8(source);
  }
};

TEST(FunctionTable, SortedUniqueAndComplete) {
  size_t count = 0;
  const FunctionEntry* table = FunctionTable(&count);
  ASSERT_EQ(count, 44u);
  for (size_t i = 0; i + 1 < count; ++i) {
    // Strictly less, so a duplicate name fails as well as a wrong order. The comparison is by
    // character code and respects case.
    EXPECT_LT(std::wstring_view(table[i].name).compare(table[i + 1].name), 0) << Utf8(table[i].name);
  }
  for (size_t i = 0; i < count; ++i) {
    // Every name has to lead back to its own entry and not merely to some entry.
    EXPECT_EQ(FindFunction(table[i].name), &table[i]);
    EXPECT_LE(table[i].arity, kFunctionArgumentCount);
  }
  EXPECT_EQ(FindFunction(L"StrUpper"), FindFunction(L"strupper"));
  EXPECT_EQ(FindFunction(L"nosuch"), nullptr);
  EXPECT_EQ(FindFunction(L""), nullptr);
}

// One quote is taken from each end independently, so a text with a quote on one side only loses
// that one, and doubled quotes keep the inner pair. A lone quote is removed once and leaves an
// empty text.
TEST(FunctionTable, StripQuotesRemovesOneAtEachEnd) {
  EXPECT_EQ(StripQuotes(L"\"a b\""), L"a b");
  EXPECT_EQ(StripQuotes(L"\"open"), L"open");
  EXPECT_EQ(StripQuotes(L"close\""), L"close");
  EXPECT_EQ(StripQuotes(L"\"\"x\"\""), L"\"x\"");
  EXPECT_EQ(StripQuotes(L"\""), L"");
  EXPECT_EQ(StripQuotes(nullptr), L"");
}

// The arguments of $dateadd are the date, then days, months and years. Months carry into the year:
// January 2024 less 13 months is December 2022. A day count forces a real calendar date: 20240131
// plus one month is 31 February, which in a leap year is 2 March, and one more day gives 20240303.
// $datediff is the first date minus the second, and 366 reflects the leap year 2024.
TEST_F(FunctionsTest, Dates) {
  CheckAll({
      {L"<$dateadd(20240131,,1)>", L"20240231"},  // no days: the day is not corrected
      {L"<$dateadd(20240131,1,1)>", L"20240303"}, // with days: 31 February runs into March
      {L"<$dateadd(20241215,,1)>", L"20250115"},
      {L"<$dateadd(20240115,,-1)>", L"20231215"},
      {L"<$dateadd(20240115,,-13)>", L"20221215"},
      {L"<$dateadd(20240115,,24)>", L"20260115"},
      {L"<$dateadd(20240101,-1)>", L"20231231"},
      {L"<$dateadd(20240228, 1)>", L"20240229"},
      {L"<$dateadd(20240229,,,1)>", L"20250229"},
      {L"<$dateadd(2024,,,1)>", L"20250101"},     // month and day default to 1
      {L"<$dateiso(20241399)>", L"2024-12-31"},   // month and day clamped
      {L"<$dateiso(20240507)>", L"2024-05-07"},
      {L"<$dateiso()>", L"0000-01-01"},
      {L"<$datediff(20240301,20240201)>", L"29"},
      {L"<$datediff(20240201,20240301)>", L"-29"},
      {L"<$datediff(20250101,20240101)>", L"366"},
  });
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t today[16];
  swprintf(today, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  std::wstring got = Expand(L"<$datenow()>");
  if (got != today) {  // midnight passed between the two reads
    GetLocalTime(&now);
    swprintf(today, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  }
  EXPECT_EQ(got, today);
  // $datenow takes the same offsets as $dateadd without the leading date, so its first argument is
  // days and its third is years.
  EXPECT_EQ(Expand(L"<$datediff(<$datenow(10)>,<$datenow()>)>"), L"10");
  EXPECT_EQ(Expand(L"<$datediff(<$datenow(,,1)>,<$dateadd(<$datenow()>,,,1)>)>"), L"0");
  // The third member of SYSTEMTIME is the day of the week, so the 7 in fourth place is the day of
  // the month.
  SYSTEMTIME may{2024, 5, 0, 7};
  wchar_t local[64];
  // The expected text comes from the user's own short date format, so the test does not depend on
  // the regional settings.
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &may, nullptr, local, 64);
  EXPECT_EQ(Expand(L"<$datelocal(20240507)>"), local);
}

TEST_F(FunctionsTest, SystemTimeInSeconds) {
  uint64_t before = std::stoull(Expand(L"<$systime()>"));
  uint64_t later = std::stoull(Expand(L"<$systime(3600)>"));
  // The seconds count from 1601, the base of Windows file times, and not from 1970; 13,000,000,000
  // seconds are roughly 412 years.
  EXPECT_GT(before, 13000000000ull);  // after the year 2012
  EXPECT_GE(later - before, 3600u);
  // The two values come from separate expansions, so the clock may advance between them; two
  // seconds are allowed for that.
  EXPECT_LE(later - before, 3602u);
}

// Positions count from 1. In "Hello hello" the text "lo" stands at 4 and 10, and a negative start
// counts from the end and searches backwards: -3 means position 11 - 3 + 1 = 9, so the match at 10
// is passed over and 4 is found. $part keeps empty fields between explicit separators, but treats
// a run of blanks as one separator when the separator is blank or absent. Backquotes let a comma
// be part of an argument, and the brackets make an empty or trimmed result visible.
TEST_F(FunctionsTest, Texts) {
  CheckAll({
      {L"<$strlower(MiXed \x00C4)>", L"mixed \x00E4"},
      {L"<$strupper(MiXed \x00E4)>", L"MIXED \x00C4"},
      {L"<$strsubst(aXbxc,x,-)>", L"a-b-c"},  // case ignored
      {L"<$strsubst(aaa,aa,b)>", L"ba"},      // left to right, not overlapping
      {L"<$strsubst(abc,,z)>", L"abc"},
      {L"<$strsubst(abc,b)>", L"ac"},
      {L"[<$strtrim(`  x y  `)>]", L"[x y]"},
      {L"<$instr(0,Hello hello,LO)>", L"4"},
      {L"<$instr(1,Hello hello,lo)>", L"4"},
      {L"<$instr(5,Hello hello,lo)>", L"10"},
      {L"<$instr(-1,Hello hello,lo)>", L"10"},  // the last occurrence
      {L"<$instr(-3,Hello hello,lo)>", L"4"},   // starting at or before position 9
      {L"<$instr(1,abc,x)>", L"0"},
      {L"<$instr(20,abc,a)>", L"0"},
      {L"<$instr(-20,abc,a)>", L"0"},
      {L"<$part(`a,,b`,`,`,3)>", L"b"},
      {L"<$part(`a,,b`,`,`,-1)>", L"b"},
      {L"[<$part(`a,,b`,`,`,2)>]", L"[]"},
      {L"[<$part(`a,,b`,`,`,0)>]", L"[]"},
      {L"<$part(x; y ;z,;,2)>", L"y"},  // a field loses its surrounding blanks
      {L"<$part(  one  two three,,2)>", L"two"},
      {L"<$part(one two three, ,-1)>", L"three"},  // a blank separator is white space
      {L"[<$part(one two,,3)>]", L"[]"},
      {L"<$vercmp(1.2,1.10)>", L"-1"},
      {L"<$vercmp(2.0,1.999)>", L"1"},
      {L"<$vercmp(1.0.0.0,1)>", L"0"},
      {L"[<$iisdata(/LM/W3SVC,3001)>][<$iispath(/LM/W3SVC)>]", L"[][]"},
  });
}

TEST_F(FunctionsTest, EvalAndIfte) {
  Symbol(L"A", L"value of A");
  // The backquotes hold the reference back for one expansion: the symbol yields the text <A>, and
  // only $eval expands that again to the value of A.
  Symbol(L"Quoted", L"`<A>`");
  Symbol(L"Five", L"5");
  LogCapture log(L"ifte");
  CheckAll({
      {L"<Quoted>", L"<A>"},
      {L"<$eval(<Quoted>)>", L"value of A"},
      {L"<$ifte(`Five = 5`,yes,no)>", L"yes"},
      {L"<$ifte(`Five > 5`,yes,no)>", L"no"},
      {L"<$ifte(,empty is true,no)>", L"empty is true"},
      {L"<$ifte(`Five =`,yes,no)>", L"no"},  // a malformed condition is false
  });
  auto lines = log.Lines(0x70019);
  // Each $ifte evaluates and logs its condition exactly once, under the function's name. The empty
  // condition is logged as -1, and that result selects the first text just as 1 does.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "$ifte|Five = 5|1");
  EXPECT_EQ(lines[2], "$ifte||-1");
  // Only the malformed condition adds an error line; the one that is simply false does not.
  EXPECT_EQ(log.Lines(0x7A044).size(), 1u);
}

TEST_F(FunctionsTest, ErrorMessages) {
  wchar_t expected[512];
  SystemErrorText(expected, expected + 511, 2);
  EXPECT_EQ(Expand(L"<$errmsg(2)>"), expected);
  // Without an argument $errmsg describes the code held in this symbol, so it has to exist before
  // the next expansion.
  Symbol(L"LastExitCode", L"5", kSymbolLastExitCode);
  SystemErrorText(expected, expected + 511, 5);
  EXPECT_EQ(Expand(L"<$errmsg()>"), expected);
  // A full result code in hexadecimal has to be passed on unchanged; read as a signed decimal
  // number it would not survive.
  SystemErrorText(expected, expected + 511, 0x80070005);
  EXPECT_EQ(Expand(L"<$errmsg(0x80070005)>"), expected);
}

// Both slashes separate, and the separator before the name is dropped from the folder. Only the
// last extension counts, and only a dot after the last separator starts one, so dir.d\file has
// none. The root is the drive with its colon or the server with its share; a relative path has no
// root.
TEST_F(FunctionsTest, PathParts) {
  CheckAll({
      {L"<$fbase(C:\\dir\\file.tar.gz)>", L"file.tar"},
      {L"<$fext(C:\\dir\\file.tar.gz)>", L".gz"},
      {L"[<$fext(C:\\dir.d\\file)>]", L"[]"},
      {L"<$fname(C:\\dir\\file.tar.gz)>", L"file.tar.gz"},
      {L"<$fname(\"C:\\a b\\c.txt\")>", L"c.txt"},  // stripped of its quotes
      {L"<$fname(a/b)>", L"b"},
      {L"<$fdir(C:\\dir\\file)>", L"C:\\dir"},
      {L"<$fdir(\"C:\\dir/sub/file\")>", L"C:\\dir/sub"},
      {L"[<$fdir(file)>]", L"[]"},
      {L"<$froot(C:\\dir\\x)>", L"C:"},
      {L"<$froot(\\\\server\\share\\x)>", L"\\\\server\\share"},
      {L"[<$froot(relative\\x)>]", L"[]"},
  });
}

// $fexist distinguishes three cases: 1 for a file, -1 for a folder, with or without a trailing
// backslash, and 0 for nothing there. The size and time functions return an empty text for a
// missing file, so that it cannot be mistaken for a size or time of 0.
TEST_F(FunctionsTest, FileFacts) {
  ScratchFolder folder(L"functions_files");
  std::wstring file = folder.Write(L"long file name.txt", "12345");
  Symbol(L"File", file);
  Symbol(L"Folder", folder.path());
  Symbol(L"Missing", folder / L"missing.txt");
  CheckAll({
      {L"<$fexist(<File>)>", L"1"},
      {L"<$fexist(\"<File>\")>", L"1"},
      {L"<$fexist(<Folder>)>", L"-1"},
      {L"<$fexist(<Folder>\\)>", L"-1"},
      {L"<$fexist(C:\\)>", L"-1"},
      {L"<$fexist(<Missing>)>", L"0"},
      {L"<$fexist()>", L"0"},
      {L"<$fsize(<File>)>", L"5"},
      {L"[<$fsize(<Missing>)>]", L"[]"},
      {L"[<$ftimem(<Missing>)>][<$fagec(<Missing>)>][<$fdatem(<Missing>)>]", L"[][][]"},
  });

  // A known last-write time: 2020-06-15 12:00:00 UTC.
  SYSTEMTIME when{2020, 6, 1, 15, 12, 0, 0, 0};
  FILETIME written;
  SystemTimeToFileTime(&when, &written);
  HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Only the last-write time is replaced; the null arguments leave the creation and access times
  // as they are.
  SetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  // File times count units of 100 nanoseconds, so dividing by 10,000,000 gives the whole seconds
  // that the functions return.
  uint64_t units = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  EXPECT_EQ(Expand(L"<$ftimem(<File>)>"), std::to_wstring(units / 10000000));
  FILETIME local;
  SYSTEMTIME localTime;
  // The expected day is the local one, which may differ from the UTC day in zones far from
  // Greenwich even though the time is noon.
  FileTimeToLocalFileTime(&written, &local);
  FileTimeToSystemTime(&local, &localTime);
  wchar_t date[16];
  swprintf(date, 16, L"%04u%02u%02u", localTime.wYear, localTime.wMonth, localTime.wDay);
  EXPECT_EQ(Expand(L"<$fdatem(<File>)>"), date);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t age = ((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - units) / 10000000;
  int64_t reported = std::stoll(Expand(L"<$fagem(<File>)>"));
  // The file ages between reading the clock here and the expansion, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(age), 2.0);

  WIN32_FIND_DATAW data;
  // The search is used only to fill in the creation time and is closed at once.
  FindClose(FindFirstFileW(file.c_str(), &data));
  uint64_t created = (static_cast<uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
                     data.ftCreationTime.dwLowDateTime;
  EXPECT_EQ(Expand(L"<$ftimec(<File>)>"), std::to_wstring(created / 10000000));
  // The file was created a moment ago, so no fixed date or age can be expected, only that there is
  // one and that it is not negative.
  EXPECT_FALSE(Expand(L"<$fdatec(<File>)>").empty());
  EXPECT_GE(std::stoll(Expand(L"<$fagec(<File>)>")), 0);
}

TEST_F(FunctionsTest, ReadingFiles) {
  ScratchFolder folder(L"functions_read");
  // The length is given because the text contains zero bytes and would otherwise end at the first:
  // 2 bytes of byte order mark and 5 characters of 2 bytes make 12. The literal is split after
  // \xFE because the following "a" would be read as another hexadecimal digit. The carriage return
  // is expected to disappear on reading.
  Symbol(L"Utf16", folder.Write(L"u16.txt", std::string("\xFF\xFE" "a\0b\0\r\0\n\0c\0", 12)));
  Symbol(L"Ansi", folder.Write(L"ansi.txt", "caf\xE9"));
  Symbol(L"Missing", folder / L"missing.txt");
  CheckAll({
      {L"<$fread(<Utf16>)>", L"ab\nc"},
      {L"<$fread(<Ansi>,1252)>", L"caf\x00E9"},
      {L"<$fread(<Ansi>, 28591)>", L"caf\x00E9"},
      {L"[<$fread(<Missing>)>]", L"[]"},
  });
}

TEST_F(FunctionsTest, FileVersions) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring kernel = std::wstring(system) + L"\\kernel32.dll";
  VS_FIXEDFILEINFO info = FileFixedVersion(kernel.c_str());
  // A version of zero would make the comparisons with 0.1 and 65535.0 below meaningless, so the
  // test stops here.
  ASSERT_NE(info.dwFileVersionMS, 0u);
  Symbol(L"Kernel", kernel);
  ScratchFolder folder(L"functions_versions");
  Symbol(L"Plain", folder.Write(L"plain.txt", "no version"));
  CheckAll({
      {L"<$fverf(<Kernel>)>", FormatVersion(info.dwFileVersionMS, info.dwFileVersionLS).c_str()},
      {L"<$fverp(<Kernel>)>", FormatVersion(info.dwProductVersionMS, info.dwProductVersionLS).c_str()},
      {L"<$fverfcmp(<Kernel>,0.1)>", L"1"},
      {L"<$fverpcmp(<Kernel>,65535.0)>", L"-1"},
      {L"<$fverf(<Plain>)>", L"0.0.0.0"},
      {L"<$fverfcmp(<Plain>,0)>", L"0"},
      {L"<$fverpcmp(<Plain>,0.0.0.1)>", L"-1"},
  });
  std::wstring exact = L"<$fverfcmp(<Kernel>," + FormatVersion(info.dwFileVersionMS, info.dwFileVersionLS) + L")>";
  EXPECT_EQ(Expand(exact), L"0");
}

TEST_F(FunctionsTest, ShortAndLongPaths) {
  ScratchFolder folder(L"functions_names");
  std::wstring file = folder.Write(L"a rather long file name.text", "x");
  Symbol(L"File", file);
  Symbol(L"Missing", folder / L"no such file.txt");
  std::wstring shortName = Expand(L"<$sfn(<File>)>");
  EXPECT_FALSE(shortName.empty());
  // This needs a volume on which short names are generated; without them there is no different
  // name to return.
  EXPECT_NE(shortName, file);
  Symbol(L"Short", shortName);
  EXPECT_EQ(Expand(L"<$fexist(<Short>)>"), L"1");
  // Case is ignored because the path given and the names as stored on disk may differ in it.
  EXPECT_TRUE(EqualIgnoreCase(Expand(L"<$lfn(<File>)>"), file));
  LogCapture log(L"names");
  // Both functions yield nothing for a missing file, and each logs under its own message number
  // with error 2, file not found. The logged path has no quotes although the second argument is
  // quoted, so they are stripped before the lookup.
  EXPECT_EQ(Expand(L"<$lfn(<Missing>)><$sfn(\"<Missing>\")>"), L"");
  std::string missing = Utf8(folder / L"no such file.txt");
  EXPECT_EQ(log.Lines(0x7A049), std::vector<std::string>{missing + "|2"});
  EXPECT_EQ(log.Lines(0x7A038), std::vector<std::string>{missing + "|2"});
}

TEST_F(FunctionsTest, ShellFolders) {
  wchar_t appData[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData), S_OK);
  // 26 is the value of CSIDL_APPDATA; the argument is either such a number or a folder GUID in
  // braces.
  EXPECT_EQ(Expand(L"<$shpath(26)>"), appData);
  wchar_t* local = nullptr;
  const GUID localAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
  ASSERT_EQ(SHGetKnownFolderPath(localAppData, 0x4000, nullptr, &local), S_OK);
  EXPECT_EQ(Expand(L"<$shpath({F1B32785-6FBA-4FCF-9D55-7B8E7F157091})>"), local);
  CoTaskMemFree(local);
  LogCapture log(L"shell");
  // The text after "=!" takes the place of an empty result, so these rows show that the failure
  // reaches the reference as an empty value.
  EXPECT_EQ(Expand(L"<$shpath(9999)=!none>"), L"none");
  EXPECT_EQ(Expand(L"<$shpath({12345678-1234-1234-1234-123456789ABC})=!none>"), L"none");
  EXPECT_EQ(Expand(L"<$shpath({bad)=!none>"), L"none");
  ASSERT_EQ(log.Lines(0x7A036).size(), 1u);
  // Tests only the beginning of the line, since the result code for an unknown number is left
  // open.
  EXPECT_EQ(log.Lines(0x7A036)[0].rfind("9999|0x", 0), 0u);
  auto guids = log.Lines(0x7A035);
  ASSERT_EQ(guids.size(), 2u);
  // A malformed GUID is reported in the same way as an unknown one, with the code for an invalid
  // argument.
  EXPECT_EQ(guids[1], "{bad|0x80070057");
}

TEST_F(FunctionsTest, SystemFolderTableThroughTheHost) {
  LogCapture log(L"syspath");
  EXPECT_EQ(Expand(L"[<$syspath(2)>]"), L"[]");  // the table is not filled
  Host().systemFolder = [](unsigned index) -> const wchar_t* { return index == 2 ? L"C:\\windows" : nullptr; };
  EXPECT_EQ(Expand(L"<$syspath(2)>"), L"C:\\windows");
  EXPECT_EQ(Expand(L"[<$syspath(3)>]"), L"[]");
  EXPECT_EQ(Expand(L"[<$syspath(10)>][<$syspath(-1)>]"), L"[][]");
  // Entries 2 and 3 were empty when asked for and left no line, so an unfilled entry is not an
  // error; only indexes outside the table are logged.
  EXPECT_EQ(log.Lines(0x7A039), (std::vector<std::string>{"10", "-1"}));
}

TEST_F(FunctionsTest, SourcePathsOfFileRecords) {
  Symbol(L"SourceDir", L"D:\\src\\", kSymbolSourceDir);
  // Returns the new record's id so that the next folder can name it as its parent, which means
  // parents have to be created before their children.
  auto folderRecord = [&](const wchar_t* source, uint64_t parent) {
    RecordPtr r = CreateRecord(db(), rec::fldr::kTag, NewRecordId());
    Set(*r, rec::fldr::SourcePath, std::wstring(source));
    Set(*r, rec::fldr::ParentRef, parent);
    uint64_t id = r->id;
    EXPECT_EQ(InsertRecord(db(), r), 0u);
    return id;
  };
  auto fileRecord = [&](const wchar_t* key, uint64_t folder, const wchar_t* sourceName) {
    RecordPtr r = CreateRecord(db(), rec::file::kTag, NewRecordId());
    Set(*r, rec::file::AuthoredName, std::wstring(key));
    Set(*r, rec::file::FolderRef, folder);
    Set(*r, rec::file::SourceName, std::wstring(sourceName));
    db().files.Append(r.get());
    EXPECT_EQ(InsertRecord(db(), r), 0u);
  };
  // Parent 0 marks the top of a chain. Source paths are built from the file's folder upwards and
  // then placed behind SourceDir: Bin, Sub and Top give Top\Sub\Bin.
  uint64_t top = folderRecord(L"Top", 0);
  // This folder has Top as its parent but no source name of its own, so Lone below it ends up
  // directly under SourceDir, without Top.
  uint64_t gap = folderRecord(L"", top);
  uint64_t sub = folderRecord(L"Sub", top);
  uint64_t bin = folderRecord(L"Bin", sub);
  uint64_t lone = folderRecord(L"Lone", gap);
  fileRecord(L"App", bin, L"app.exe");
  fileRecord(L"Doc", lone, L"doc\\read.txt");
  fileRecord(L"Plain", 0, L"plain.txt");
  fileRecord(L"Packed", bin, L"");
  // The file index is filled by plain appending, so it is sorted once after the last file and
  // before the first lookup. The lookup ignores case: "doc" finds "Doc".
  SortFileIndex(db());
  LogCapture log(L"srcpath");
  CheckAll({
      {L"<$srcpath(App)>", L"D:\\src\\Top\\Sub\\Bin\\app.exe"},
      {L"<$srcpath(doc)>", L"D:\\src\\Lone\\doc\\read.txt"},  // the chain stops at a folder without a name
      {L"<$srcpath(Plain)>", L"D:\\src\\plain.txt"},
      {L"[<$srcpath(Packed)>]", L"[]"},
      {L"[<$srcpath(Unknown)>]", L"[]"},
  });
  // Packed is a known file that merely has no source name, so it gives an empty text without a log
  // line.
  EXPECT_EQ(log.Lines(0x7A037), std::vector<std::string>{"Unknown"});
}

TEST_F(FunctionsTest, RegistryAccessAndServices) {
  CheckAll({
      {L"<$rkaccess(HKEY_CURRENT_USER\\Software)>", L"1"},
      {L"<$rkaccess(\"HKEY_LOCAL_MACHINE\\Software\")>", L"1"},
      {L"<$rkaccess(HKEY_CURRENT_USER\\Software\\VelNoSuchKey)>", L"0"},
      {L"<$rkaccess(HKLM\\Software)>", L"0"},  // no such root name
      {L"<$service(VelNoSuchService)>", L"0"},
      {L"<$service()>", L"0"},
  });
  // Creating a service needs administrator rights; without them the test stops here.
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  ASSERT_NE(manager, nullptr);
  // The process id keeps the name apart from that of another run on the same machine.
  std::wstring name = L"VelVariablesTest" + std::to_wstring(GetCurrentProcessId());
  // The program does not have to exist because the service is never started; it only has to be
  // registered and stopped.
  SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, L"C:\\windows\\notthere.exe",
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  Symbol(L"ServiceName", name);
  EXPECT_EQ(Expand(L"<$service(\"<ServiceName>\")>"), L"1");  // stopped
  // This only marks the service for deletion. It disappears when its last handle is closed, so the
  // close below is part of the removal.
  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST_F(FunctionsTest, SystemValuesThroughSysval) {
  EXPECT_EQ(Expand(L"<$sysval(32)>"), std::to_wstring(GetCurrentProcessId()));
  EXPECT_EQ(Expand(L"[<$sysval(36)>]"), L"[]");
}

}  // namespace
}  // namespace vel
