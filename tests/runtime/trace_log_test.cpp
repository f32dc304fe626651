/*
 * Runs the trace log on real files in the temporary folder and checks the bytes that end up in
 * them. The fixture gives the log a fresh path, the first trace call opens the file, and LogClose
 * writes the closing line; the tests then read the file back and mostly pick out lines by code
 * with TraceLines. The path and the open, closed or failed state persist between calls, so the
 * order of LogMove, trace calls and LogClose determines each result.
 */
#include "runtime/trace_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "runtime/code_page.h"
#include "runtime/runtime_context.h"

namespace vel {
namespace {

// Binary mode matters: a text-mode read would turn a carriage return and line feed into a line
// feed alone and hide what the tests look for. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The process id keeps test processes that run at the same time away from each other's files. The
// name is appended as plain text, so it may contain a backslash and lead into a folder.
std::wstring TempPath(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"vel_trace_test_" + std::to_wstring(GetCurrentProcessId()) + name;
}

// Layouts for exercising the line writer with any code; the system's own codes
// and their layouts are in the catalogue.
using OneField = TraceMessage<TraceShapeOf(TraceKind::kFields, L"%s")>;
using TwoFields = TraceMessage<TraceShapeOf(TraceKind::kFields, L"%s|%s")>;
using OneText = TraceMessage<TraceShapeOf(TraceKind::kFormat, L"%s")>;
using TwoTexts = TraceMessage<TraceShapeOf(TraceKind::kFormat, L"%s|%s")>;

const char kBom[] = "\xEF\xBB\xBF";
const std::string kStamp = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}";

// The trace lines of a log (those that start with a code), without the header
// fields, e.g. "|A|B".
std::vector<std::string> TraceLines(const std::string& text, const std::string& codeAndLetter) {
  std::vector<std::string> lines;
  // codeAndLetter is inserted as regular expression text, which is why callers escape its bar.
  // Group 2 is what follows the language and the 16 digits, including the leading bar. A match
  // consumes its closing line feed, so a trace line directly after it is found through ^, which
  // matches after a line feed here.
  std::regex line("(^|\n)" + codeAndLetter + "\\|[0-9A-F]{4}-[0-9A-F]{16}([^\n]*)\n");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) lines.push_back((*it)[2]);
  return lines;
}

class TraceLogTest : public ::testing::Test {
 protected:
  // The runtime comes first because it holds the log's state. Moving a closed log merely stores
  // the path, so after the deletion no file exists until something opens the log.
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    path_ = TempPath(L".log");
    DeleteFileW(path_.c_str());
    ASSERT_EQ(LogMove(path_.c_str()), 0u);
  }
  // The log is closed while its runtime still exists, and before the file is deleted. Setting the
  // language back to 0 matters to the test that expects 0000 in the line header.
  void TearDown() override {
    LogClose();
    SetTraceLanguage(0);
    RuntimeShutdown();
    DeleteFileW(path_.c_str());
  }
  std::wstring path_;
};

TEST_F(TraceLogTest, TraceArgsLineLayout) {
  // The language becomes the four hexadecimal digits 0409 in front of the dash in the header.
  SetTraceLanguage(0x0409);
  TraceArgs(kTraceVariableValue, L"A", L"B");
  LogClose();
  std::string text = ReadAll(path_);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  std::regex line("\n00070000\\|VLS:D0001\\|0409-[0-9A-F]{16}\\|A\\|B\n");
  EXPECT_TRUE(std::regex_search(text, line)) << text;
}

TEST_F(TraceLogTest, FileHasByteOrderMarkAndOpeningAndClosingLines) {
  TraceArgs(OneField{0x70001, L"%s"}, L"x");
  LogClose();
  std::string exe = TextToCodePage(CP_UTF8, Runtime()->executablePath.c_str());
  // The path becomes part of a regular expression, so its backslashes, dots and other special
  // characters are escaped first; $& stands for the matched character.
  std::string escaped = std::regex_replace(exe, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)");
  std::regex layout(std::string(kBom) + kStamp + " ===== Logging " + escaped + " =====\n" +
                    "00070001\\|VLS:D0002\\|0000-[0-9A-F]{16}\\|x\n" + kStamp + " ===== Closing log file =====\n");
  std::string text = ReadAll(path_);
  // regex_match has to cover the whole file, so an extra line or a missing line break fails as
  // well.
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(TraceLogTest, ReopeningAppendsANewOpeningLine) {
  TraceArgs(OneField{0x70001, L"%s"}, L"one");
  LogClose();
  TraceArgs(OneField{0x70001, L"%s"}, L"two");
  LogClose();
  std::string text = ReadAll(path_);
  EXPECT_EQ(text.find(kBom, 3), std::string::npos);  // only at the start
  std::regex opening(" ===== Logging ");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), opening), std::sregex_iterator()), 2);
  EXPECT_EQ(TraceLines(text, "00070001\\|VLS:D0002"), (std::vector<std::string>{"|one", "|two"}));
}

TEST_F(TraceLogTest, LargeExistingLogIsEmptiedAndSmallOneAppended) {
  // 70000 and 60000 bytes lie on either side of the size above which opening empties an existing
  // log. The exact limit is not pinned down here.
  WriteAll(path_, std::string(70000, 'x'));
  TraceArgs(OneField{0x70000, L"%s"}, L"big");
  LogClose();
  std::string text = ReadAll(path_);
  EXPECT_EQ(text.substr(0, 3), kBom);
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_LT(text.size(), 1000u);

  WriteAll(path_, std::string(60000, 'y'));
  TraceArgs(OneField{0x70000, L"%s"}, L"small");
  LogClose();
  text = ReadAll(path_);
  EXPECT_EQ(text.substr(0, 60000), std::string(60000, 'y'));
  // The mark belongs to a log that starts empty; appending to a file without one adds none.
  EXPECT_EQ(text.find(kBom), std::string::npos);
  EXPECT_TRUE(std::regex_search(text.substr(60000), std::regex("^" + kStamp + " ===== Logging ")));
  EXPECT_EQ(TraceLines(text, "00070000\\|VLS:D0001"), (std::vector<std::string>{"|small"}));
}

TEST_F(TraceLogTest, LineBreaksAreNormalised) {
  TraceArgs(TwoFields{0x70002, L"%s|%s"}, L"a\r\nb", L"c");  // inner break: one line, "#" for the line feed
  TraceArgs(OneField{0x70002, L"%s"}, L"d\n");           // final line feed: exactly one
  // Without carriage returns this is e, line feed, bar, f and two line feeds. The last line feed
  // ends the line and the other two become #, which gives e#|f#.
  TraceFormat(TwoTexts{0x70002, L"%s|%s"}, L"e\r\n", L"f\n\n");
  // Removing the carriage returns first leaves g and one line feed, which ends the line. In the
  // other order that line feed would not be last and would turn into #.
  TraceArgs(OneField{0x70002, L"%s"}, L"g\n\r\r");  // carriage returns go first
  // A null field is written like an empty one, so two bars remain.
  TraceArgs(TwoFields{0x70002, L"%s|%s"}, nullptr, L"");
  LogClose();
  EXPECT_EQ(TraceLines(ReadAll(path_), "00070002\\|VLS:D0003"),
            (std::vector<std::string>{"|a#b|c", "|d", "|e#|f#", "|g", "||"}));
}

TEST_F(TraceLogTest, SeverityLettersAndNumbers) {
  TraceArgs(OneField{0x78000, L"%s"}, L"u");
  TraceArgs(OneField{0x7E000, L"%s"}, L"f");
  // Takes its code, 0x7C000, from the catalogue. The 16 digits expected for the pointer are what
  // %p prints in a 64-bit process.
  TraceFormat(kTraceException, 0xC0000005ul, 0ul, reinterpret_cast<void*>(0x1234));
  // Numbers start at 1 in the range of each letter: 0x71FFF is 0x1FFF = 8191 above 0x70000 and
  // becomes D8192, and the next code, 0x72000, starts again at I0001.
  TraceArgs(OneField{0x71FFF, L"%s"}, L"last");
  TraceArgs(OneField{0x72000, L"%s"}, L"i");
  LogClose();
  std::string text = ReadAll(path_);
  EXPECT_EQ(TraceLines(text, "00078000\\|VLS:U0001"), (std::vector<std::string>{"|u"}));
  EXPECT_EQ(TraceLines(text, "0007E000\\|VLS:F0001"), (std::vector<std::string>{"|f"}));
  EXPECT_EQ(TraceLines(text, "0007C000\\|VLS:E0001"),
            (std::vector<std::string>{"|0xC0000005|0x00000000|0000000000001234"}));
  EXPECT_EQ(TraceLines(text, "00071FFF\\|VLS:D8192"), (std::vector<std::string>{"|last"}));
  EXPECT_EQ(TraceLines(text, "00072000\\|VLS:I0001"), (std::vector<std::string>{"|i"}));
}

TEST_F(TraceLogTest, LongLineIsCutButStillEndsTheLine) {
  // The header's 40 characters are 8 for the code, a bar, 9 for VLS:D0004, another bar, and 21 for
  // language, dash and digits. That leaves room for 16341 of these 20000 letters.
  std::wstring longArg(20000, L'z');
  TraceArgs(OneField{0x70003, L"%s"}, longArg.c_str());
  TraceArgs(OneField{0x70003, L"%s"}, L"next");
  LogClose();
  std::string text = ReadAll(path_);
  std::vector<std::string> lines = TraceLines(text, "00070003\\|VLS:D0004");
  ASSERT_EQ(lines.size(), 2u);
  // 16383 characters with the line feed: the 40 of the header, the "|" and the rest.
  EXPECT_EQ(lines[0], "|" + std::string(16383 - 40 - 1 - 1, 'z'));
  EXPECT_EQ(lines[1], "|next");
}

TEST_F(TraceLogTest, MoveWhileClosedOnlyChangesThePath) {
  std::wstring other = TempPath(L"_moved.log");
  DeleteFileW(other.c_str());
  EXPECT_EQ(LogMove(other.c_str()), 0u);
  EXPECT_EQ(LogPath(), other);
  EXPECT_FALSE(Exists(other));
  TraceArgs(OneField{0x70000, L"%s"}, L"here");
  // Checked before LogClose: the file comes into being when the trace call opens the log, not when
  // it is closed.
  EXPECT_TRUE(Exists(other));
  EXPECT_FALSE(Exists(path_));
  LogClose();
  EXPECT_EQ(TraceLines(ReadAll(other), "00070000\\|VLS:D0001"), (std::vector<std::string>{"|here"}));
  DeleteFileW(other.c_str());
}

TEST_F(TraceLogTest, MoveWhileOpenRenamesTheOpenFile) {
  // Opens the log at the old path, so that the move below meets an open file.
  TraceArgs(OneField{0x70000, L"%s"}, L"before");
  std::wstring other = TempPath(L"_open_moved.log");
  DeleteFileW(other.c_str());
  EXPECT_EQ(LogMove(other.c_str()), 0u);
  EXPECT_EQ(LogPath(), other);
  EXPECT_FALSE(Exists(path_));
  TraceArgs(OneField{0x70000, L"%s"}, L"after");
  LogClose();
  std::string text = ReadAll(other);
  EXPECT_EQ(TraceLines(text, "00070000\\|VLS:D0001"), (std::vector<std::string>{"|before", "|after"}));
  std::regex opening(" ===== Logging ");
  // A single opening line shows that the log went on after the move without announcing itself
  // again.
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), opening), std::sregex_iterator()), 1);
  DeleteFileW(other.c_str());
}

TEST_F(TraceLogTest, FailedMoveKeepsTheLogWhereItIs) {
  TraceArgs(OneField{0x70000, L"%s"}, L"one");
  // The folder in this path does not exist, so the open file cannot be renamed into it.
  std::wstring bad = TempPath(L"_no_such_folder\\x.log");
  DWORD error = LogMove(bad.c_str());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A failed move leaves the old path in force, and the next trace call still writes to the same
  // file.
  EXPECT_EQ(LogPath(), path_);
  TraceArgs(OneField{0x70000, L"%s"}, L"two");
  LogClose();
  EXPECT_EQ(TraceLines(ReadAll(path_), "00070000\\|VLS:D0001"), (std::vector<std::string>{"|one", "|two"}));
}

TEST_F(TraceLogTest, FailedOpenSilencesLaterCalls) {
  std::wstring bad = TempPath(L"_no_such_folder\\x.log");
  // Succeeds despite the missing folder, because a closed log just takes over the path; the
  // failure comes with the first attempt to open it.
  ASSERT_EQ(LogMove(bad.c_str()), 0u);
  SetLastError(4321);
  TraceArgs(OneField{0x70000, L"%s"}, L"lost");
  // Neither the failed opening nor the dropped line may show in the caller's last error.
  EXPECT_EQ(GetLastError(), 4321u);
  // This value marks an opening that failed. From here LogOpen answers ERROR_INVALID_HANDLE
  // without creating a file, until LogClose clears the state and the next LogOpen tries again.
  EXPECT_EQ(Runtime()->logHandle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LogOpen(0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Even a path that would work is not tried again before the log is closed.
  ASSERT_EQ(LogMove(path_.c_str()), 0u);
  TraceArgs(OneField{0x70000, L"%s"}, L"still lost");
  EXPECT_FALSE(Exists(path_));
  EXPECT_EQ(LogOpen(0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  LogClose();
  EXPECT_EQ(LogOpen(0), 0u);
  EXPECT_TRUE(Exists(path_));
}

TEST_F(TraceLogTest, LogCallsPreserveLastError) {
  // Code may trace between a failed system call and reading its error, so the log calls have to
  // leave the last error alone. Here that includes the first call, which also opens the file.
  SetLastError(999);
  TraceArgs(OneField{0x70000, L"%s"}, L"a");
  EXPECT_EQ(GetLastError(), 999u);
  TraceFormat(OneText{0x70000, L"%s"}, L"b");
  EXPECT_EQ(GetLastError(), 999u);
  LogWriteText(L"c\n", 2);
  EXPECT_EQ(GetLastError(), 999u);
  LogWriteBytes("d\n", 2);
  EXPECT_EQ(GetLastError(), 999u);
  LogClose();
  EXPECT_EQ(GetLastError(), 999u);
  std::string text = ReadAll(path_);
  EXPECT_NE(text.find("|a\n"), std::string::npos);
  EXPECT_NE(text.find("|b\n"), std::string::npos);
  // LogWriteText and LogWriteBytes add neither a header nor a line break, so the two texts stand
  // directly one after the other.
  EXPECT_NE(text.find("\nc\nd\n"), std::string::npos);
}

// A field cut at the last cell drops the fields after it, and the second
// field starts exactly where the first one ends.
TEST_F(TraceLogTest, LongFieldCutsTheFieldsAfterIt) {
  std::wstring longArg(20000, L'z');
  // These are 16339 letters. Header 40, bar 1, letters 16339, bar 1, one character and the line
  // feed make 16383, so just the k of the second field fits.
  std::wstring fitting(16383 - 40 - 1 - 1 - 2, L'y');  // room left for "|" and one character
  TraceArgs(TwoFields{0x70003, L"%s|%s"}, longArg.c_str(), L"lost");
  TraceArgs(TwoFields{0x70003, L"%s|%s"}, fitting.c_str(), L"kept");
  LogClose();
  std::vector<std::string> lines = TraceLines(ReadAll(path_), "00070003\\|VLS:D0004");
  ASSERT_EQ(lines.size(), 2u);
  // The second field is dropped together with its bar; the line looks the same as one with a
  // single field that is too long.
  EXPECT_EQ(lines[0], "|" + std::string(16383 - 40 - 1 - 1, 'z'));
  EXPECT_EQ(lines[1], "|" + std::string(fitting.size(), 'y') + "|k");
}

// Lines of multi-byte characters on both sides of the length that is
// converted without a heap buffer come out whole.
TEST_F(TraceLogTest, MultiByteLinesOfEveryLengthAreWhole) {
  // 40 for the header, the bar, 982 characters and the line feed make 1024, so 981 and 983 lie
  // just on either side of that length.
  const size_t lengths[] = {900, 981, 982, 983, 1100, 5000};  // 982: 1024 units with the header
  for (size_t length : lengths) TraceArgs(OneField{0x70000, L"%s"}, std::wstring(length, L'\u20AC').c_str());
  LogClose();
  std::vector<std::string> lines = TraceLines(ReadAll(path_), "00070000\\|VLS:D0001");
  ASSERT_EQ(lines.size(), std::size(lengths));
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each euro sign takes three bytes in UTF-8, so the longest line carries 15000 bytes for its
    // 5000 characters.
    std::string expected = "|";
    for (size_t k = 0; k < lengths[i]; ++k) expected += "\xE2\x82\xAC";
    EXPECT_EQ(lines[i], expected) << lengths[i];
  }
}

TEST_F(TraceLogTest, WritesDoNothingWhileClosedAndTextIsUtf8) {
  // Unlike the trace calls, the raw writes do not open the log, so what they are given before it
  // is open is dropped and no file appears.
  LogWriteText(L"ignored\n", 8);
  LogWriteBytes("ignored\n", 8);
  EXPECT_FALSE(Exists(path_));
  TraceArgs(OneField{0x70000, L"%s"}, L"\u00E9\u20AC");
  LogClose();
  EXPECT_EQ(TraceLines(ReadAll(path_), "00070000\\|VLS:D0001"), (std::vector<std::string>{"|\xC3\xA9\xE2\x82\xAC"}));
}

TEST_F(TraceLogTest, HiddenValues) {
  EXPECT_STREQ(HiddenOr(true, L"secret"), L"*HIDDEN*");
  // An empty value is not masked, so the log still shows that nothing was set.
  EXPECT_STREQ(HiddenOr(true, L""), L"");
  EXPECT_STREQ(HiddenOr(false, L"shown"), L"shown");
}

// The temporary name: the temporary folder, the base name, the process id and
// a random number as eight hexadecimal digits each, ".log".
TEST(TraceLogNameTest, TemporaryNameCarriesProcessIdAndRandomNumber) {
  ASSERT_EQ(RuntimeInit(), 0);
  // Stays outside the fixture, whose LogMove would set a path; here LogOpen has to build the name
  // from the two flags.
  ASSERT_EQ(LogOpen(kLogNameProcessId | kLogNameRandom), 0u);
  // Copied while the log and the runtime are still up, because the file is deleted and the name
  // checked after both are closed.
  std::wstring path = LogPath();
  LogClose();
  RuntimeShutdown();
  DeleteFileW(path.c_str());
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Eight hexadecimal digits and the terminator.
  wchar_t pid[9];
  swprintf(pid, 9, L"%08lX", GetCurrentProcessId());
  std::wstring prefix = std::wstring(temp) + L"test_runtime_trace_log" + pid;
  ASSERT_EQ(path.substr(0, prefix.size()), prefix);
  std::wstring rest = path.substr(prefix.size());
  EXPECT_TRUE(std::regex_match(rest, std::wregex(L"[0-9A-F]{8}\\.log"))) << rest;
}

}  // namespace
}  // namespace vel
