/*
 * Checks splitting a command line into arguments and joining arguments back into one. With flags 0
 * only separators and quotes matter; flag bits add the expansion of environment references, of
 * response files named after an at sign, and of wildcards. The fixture gives each test a started
 * runtime, a temporary folder and the variable VELTEST, and removes them afterwards. Tests put
 * their input files into that folder through WriteFile, then compare the resulting list with a
 * literal one.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/runtime_context.h"

namespace vel {
namespace {

using Args = std::vector<std::wstring>;

// Uses a fresh list for each call, so no arguments carry over. A nonzero result is recorded as a
// failure, but the test goes on with whatever was collected.
Args Split(const wchar_t* text, unsigned flags) {
  ArgumentList list;
  EXPECT_EQ(SplitCommandLine(text, flags, list), 0u);
  return list.items();
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    // The trailing backslash lets file names be appended directly, and the process id keeps
    // parallel runs apart.
    folder_ = TempFolder() + L"vel_cmdline_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    // The variable belongs to the whole process, so it is set anew for each test, which also
    // undoes a test that changed it, and TearDown deletes it by passing null.
    SetEnvironmentVariableW(L"VELTEST", L"expanded");
  }
  void TearDown() override {
    // Files go first because RemoveDirectoryW only removes an empty folder.
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
    SetEnvironmentVariableW(L"VELTEST", nullptr);
    RuntimeShutdown();
  }

  // Binary mode keeps line ends and byte order marks exactly as given, which the encoding checks
  // depend on. The stream closes on return, so the file is complete before it is read, and the
  // path is remembered for TearDown.
  std::wstring WriteFile(const std::wstring& name, const std::string& bytes) {
    std::wstring path = folder_ + name;
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files_.push_back(path);
    return path;
  }

  std::wstring folder_;
  std::vector<std::wstring> files_;
};

struct SplitCase {
  const wchar_t* text;
  unsigned flags;
  Args expected;
};

TEST_F(CommandLineTest, TokenizesQuotesAndExpansionRules) {
  // Quotes may open in the middle of an argument, and a doubled quote inside them stands for one.
  // In the row with \x01 the literal is split in two because the hex escape would otherwise
  // swallow the "b" after it.
  const SplitCase cases[] = {
      {L"prog a\"b c\"d", 0, {L"prog", L"ab cd"}},
      {L"prog \"a\"\"b\"", 0, {L"prog", L"a\"b"}},
      {L"prog \"say \"\"hi\"\"\"", 0, {L"prog", L"say \"hi\""}},
      {L"prog 'x y'", kSplitEnvironment, {L"prog", L"x y"}},
      {L"prog 'it''s'", 0, {L"prog", L"it's"}},
      {L"prog `a 'b` c", 0, {L"prog", L"a 'b", L"c"}},
      {L"prog \"\" x", 0, {L"prog", L"", L"x"}},
      {L"  prog\ta\x01" L"b\r\nc  ", 0, {L"prog", L"a", L"b", L"c"}},
      {L"prog \"open ended", 0, {L"prog", L"open ended"}},
      {L"prog", 0, {L"prog"}},
      {L"   ", 0, {}},
      {L"", kSplitEnvironment | kSplitResponseFiles | kSplitWildcards, {}},
      // Environment references: only with bit 1, never in options, in the
      // executable's name or in apostrophe- or backtick-quoted arguments.
      {L"prog %VELTEST%", 0, {L"prog", L"%VELTEST%"}},
      {L"prog %VELTEST% x%VELTEST%", kSplitEnvironment, {L"prog", L"expanded", L"xexpanded"}},
      {L"prog /o:%VELTEST% -%VELTEST%", kSplitEnvironment, {L"prog", L"/o:%VELTEST%", L"-%VELTEST%"}},
      {L"prog \"/o:%VELTEST%\"", kSplitEnvironment, {L"prog", L"/o:%VELTEST%"}},
      {L"prog '%VELTEST%' `%VELTEST%`", kSplitEnvironment, {L"prog", L"%VELTEST%", L"%VELTEST%"}},
      {L"prog \"%VELTEST% x\"", kSplitEnvironment, {L"prog", L"expanded x"}},
      {L"%VELTEST% a", kSplitEnvironment, {L"%VELTEST%", L"a"}},
      {L"prog %VEL_NOT_SET_ANYWHERE%", kSplitEnvironment, {L"prog", L"%VEL_NOT_SET_ANYWHERE%"}},
      // An at sign means nothing without bit 2.
      {L"prog @nofile", 0, {L"prog", L"@nofile"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(Split(c.text, c.flags), c.expected) << "text: " << testing::PrintToString(std::wstring(c.text));
  EXPECT_EQ(Split(nullptr, kSplitEnvironment), Args{});
}

TEST_F(CommandLineTest, ExpandsLongEnvironmentValues) {
  // Far longer than MAX_PATH, so a fixed buffer of that size would cut the 5002-unit argument.
  std::wstring value(5000, L'v');
  SetEnvironmentVariableW(L"VELTEST", value.c_str());
  EXPECT_EQ(Split(L"prog a%VELTEST%b", kSplitEnvironment), (Args{L"prog", L"a" + value + L"b"}));
}

TEST_F(CommandLineTest, ReadsResponseFilesInEveryEncoding) {
  // Lines split at line feeds, carriage returns dropped, "#" lines skipped, any
  // number of arguments per line, environment references always expanded.
  std::wstring ansi = WriteFile(L"ansi.rsp", "a b\n#skipped @x\r\n'c d' %VELTEST%\r\n\n  \"e f\"");
  // The file's arguments take the place of the at-sign argument, between x and y, and quotes
  // inside the file group words as they do on the command line.
  EXPECT_EQ(Split((L"prog x @" + ansi + L" y").c_str(), kSplitResponseFiles),
            (Args{L"prog", L"x", L"a", L"b", L"c d", L"expanded", L"e f", L"y"}));

  std::wstring utf8 = WriteFile(L"utf8.rsp", "\xEF\xBB\xBF\xC3\xA4rger /q2\n");
  // The three-byte mark selects UTF-8 and is itself dropped, so C3 A4 becomes one unit at the
  // start of the first argument.
  EXPECT_EQ(Split((L"prog @" + utf8).c_str(), kSplitResponseFiles), (Args{L"prog", L"\u00E4rger", L"/q2"}));

  std::string le("\xFF\xFE", 2), be("\xFE\xFF", 2);
  // Writes the same text in both byte orders: U+0416 becomes 16 04 in one file and 04 16 in the
  // other.
  for (wchar_t c : std::wstring(L"\u0416 z\r\n")) {
    le.push_back(static_cast<char>(c & 0xFF));
    le.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c & 0xFF));
  }
  std::wstring utf16le = WriteFile(L"le.rsp", le);
  std::wstring utf16be = WriteFile(L"be.rsp", be);
  EXPECT_EQ(Split((L"prog @" + utf16le + L" @" + utf16be).c_str(), kSplitResponseFiles),
            (Args{L"prog", L"\u0416", L"z", L"\u0416", L"z"}));

  std::wstring empty = WriteFile(L"empty.rsp", "");
  // An empty file that can be read makes its argument vanish, whereas one that cannot be opened
  // stays as text.
  EXPECT_EQ(Split((L"prog @" + empty + L" q").c_str(), kSplitResponseFiles), (Args{L"prog", L"q"}));
}

TEST_F(CommandLineTest, ResponseFileThatCannotBeOpenedStaysAnArgument) {
  std::wstring missing = L"@" + folder_ + L"missing.rsp";
  EXPECT_EQ(Split((L"prog " + missing).c_str(), kSplitResponseFiles), (Args{L"prog", missing}));

  // A file that exists but is locked against reading by another handle.
  std::wstring locked = WriteFile(L"locked.rsp", "inner\n");
  // Share mode 0 makes any further open fail although the file is there.
  HANDLE hold = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Split((L"prog @" + locked).c_str(), kSplitResponseFiles), (Args{L"prog", L"@" + locked}));
  // Must come before the next check, which needs a readable file, and before TearDown, which could
  // not delete a file held open.
  CloseHandle(hold);

  // Without bit 2 the at sign is an ordinary argument even for a readable file.
  EXPECT_EQ(Split((L"prog @" + locked).c_str(), kSplitEnvironment), (Args{L"prog", L"@" + locked}));
}

TEST_F(CommandLineTest, SelfNamingResponseFileStopsAtTheDepthBound) {
  std::wstring self = folder_ + L"self.rsp";
  std::string text(1, '@');
  // The self-reference comes before the x, so every level descends first and adds its x on the way
  // back. That puts the one unread reference ahead of all the x arguments.
  text.append(self.begin(), self.end()).append(" x\n");
  WriteFile(L"self.rsp", text);
  Args args = Split((L"prog @" + self).c_str(), kSplitResponseFiles);
  // Files are read down to the bound; the one below it is left as its argument.
  Args expected{L"prog", L"@" + self};
  expected.insert(expected.end(), kMaxResponseFileDepth, L"x");
  EXPECT_EQ(args, expected);
}

TEST_F(CommandLineTest, BranchingSelfReferencesEndAtTheArgumentLimit) {
  std::wstring self = folder_ + L"fan.rsp";
  std::string ref(1, '@');
  ref.append(self.begin(), self.end());
  std::string text;
  // Four references per file multiply at each level, so the depth bound alone would still allow 4
  // to the power of that depth. The limit on the number of arguments has to end the expansion.
  for (int i = 0; i < 4; ++i) text.append(ref).append(" ");
  WriteFile(L"fan.rsp", text);
  Args args = Split((L"prog @" + self).c_str(), kSplitResponseFiles);
  EXPECT_EQ(args.size(), kMaxArguments);
}

TEST_F(CommandLineTest, KeepsAtMost8191Arguments) {
  std::wstring text = L"prog";
  for (int i = 0; i < 9000; ++i) text += L" a" + std::to_wstring(i);
  Args args = Split(text.c_str(), 0);
  ASSERT_EQ(args.size(), 8191u);
  // The program name uses one of the 8191 places, which leaves 8190 for a0 to a8189.
  EXPECT_EQ(args.back(), L"a8189");

  std::string lines;
  for (int i = 0; i < 9000; ++i) lines.append("r").append(std::to_string(i)).append("\n");
  std::wstring many = WriteFile(L"many.rsp", lines);
  args = Split((L"prog @" + many + L" after").c_str(), kSplitResponseFiles);
  ASSERT_EQ(args.size(), 8191u);
  // The limit is shared with response files: the file fills the list up to r8189, and "after"
  // finds no place.
  EXPECT_EQ(args.back(), L"r8189");
}

TEST_F(CommandLineTest, ExpandsWildcardsOnlyWithBit0) {
  WriteFile(L"w1.txt", "1");
  WriteFile(L"w2.txt", "2");
  WriteFile(L"other.dat", "3");
  std::wstring pattern = folder_ + L"w*.txt";
  Args args = Split((L"prog " + pattern).c_str(), kSplitWildcards);
  ASSERT_EQ(args.size(), 3u);
  // The order of matches depends on the file system, so they are sorted; the program name stays
  // first.
  std::sort(args.begin() + 1, args.end());
  EXPECT_EQ(args[1], folder_ + L"w1.txt");
  EXPECT_EQ(args[2], folder_ + L"w2.txt");

  std::wstring none = folder_ + L"nothing*.zzz";
  // A pattern without matches is kept as typed instead of disappearing.
  EXPECT_EQ(Split((L"prog " + none).c_str(), kSplitWildcards), (Args{L"prog", none}));
  EXPECT_EQ(Split((L"prog " + pattern).c_str(), 0), (Args{L"prog", pattern}));
  // A leading slash marks an option, and options are not expanded.
  EXPECT_EQ(Split((L"prog /" + pattern).c_str(), kSplitWildcards), (Args{L"prog", L"/" + pattern}));
  // A response file that cannot be opened is still an ordinary argument,
  // wildcard expansion included.
  std::wstring missing = L"@" + folder_ + L"gone*.rsp";
  EXPECT_EQ(Split((L"prog " + missing).c_str(), kSplitWildcards | kSplitResponseFiles), (Args{L"prog", missing}));
}

TEST_F(CommandLineTest, JoinQuotesAndDoublesQuotes) {
  EXPECT_EQ(JoinCommandLine({L"a b", L"c"}), L"\"a b\" c");
  EXPECT_EQ(JoinCommandLine({L"say \"hi\""}), L"\"say \"\"hi\"\"\"");
  // One quote is doubled and then enclosed, which makes four.
  EXPECT_EQ(JoinCommandLine({L"\""}), L"\"\"\"\"");
  EXPECT_EQ(JoinCommandLine({L"plain", L"/q2", L"C:\\dir\\file.txt"}), L"plain /q2 C:\\dir\\file.txt");
  // An empty argument must be written as a pair of quotes, or splitting would lose it and shift
  // those after it.
  EXPECT_EQ(JoinCommandLine({L"", L"x"}), L"\"\" x");
  EXPECT_EQ(JoinCommandLine(std::vector<std::wstring>{}), L"");
  // Each of these forces quotes around the whole argument, even those that do not separate
  // arguments when splitting.
  for (wchar_t c : std::wstring(L"*?&<>[]{}^=;!'+,`~\" \t")) {
    std::wstring arg = std::wstring(L"a") + c + L"b";
    std::wstring joined = JoinCommandLine({arg});
    EXPECT_EQ(joined.front(), L'"') << testing::PrintToString(arg);
    EXPECT_EQ(joined.back(), L'"') << testing::PrintToString(arg);
  }
  const wchar_t* raw[] = {L"one", nullptr, L"t w o"};
  // A null entry counts as an empty argument, so the positions of the others hold.
  EXPECT_EQ(JoinCommandLine(3, raw), L"one \"\" \"t w o\"");
}

TEST_F(CommandLineTest, JoinedArgumentsSplitBackUnchanged) {
  Args args{L"prog", L"a b", L"say \"hi\"", L"it's", L"`tick`", L"", L"x=1", L"\"", L"/opt:\"q\""};
  // Flags are 0 because expansion could change the text; only quoting has to survive the round
  // trip.
  EXPECT_EQ(Split(JoinCommandLine(args).c_str(), 0), args);
}

TEST_F(CommandLineTest, NextTokenReportsTheRawStart) {
  const wchar_t* cursor = L"  'a b'c  \"d\"";
  std::wstring token;
  wchar_t first = 0;
  ASSERT_TRUE(NextCommandLineToken(cursor, token, first));
  // The quoted part keeps its blank, and the c touching the closing apostrophe still belongs to
  // the same argument.
  EXPECT_EQ(token, L"a bc");
  // Taken after leading blanks are skipped but before quotes are removed. The finished token no
  // longer shows how it was quoted, which decides whether environment references in it are
  // expanded.
  EXPECT_EQ(first, L'\'');
  ASSERT_TRUE(NextCommandLineToken(cursor, token, first));
  EXPECT_EQ(token, L"d");
  EXPECT_EQ(first, L'"');
  // The cursor has moved past each token in turn, so the end of the text gives false rather than
  // an empty token.
  EXPECT_FALSE(NextCommandLineToken(cursor, token, first));
}

}  // namespace
}  // namespace vel
