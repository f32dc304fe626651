// The builder's platform parts where their logic is the same on every system:
// the UTF-8 coder of arguments and names, file times from POSIX times, the
// order of expanded files, the input digest's bytes, and the file operations
// of a build as the Windows forms give them.
#include <gtest/gtest.h>

#include <algorithm>

#include "builder/build_inputs.h"
#include "builder/environment_value.h"
#include "builder/file_bytes.h"
#include "builder/file_digest.h"
#include "builder/file_facts.h"
#include "builder/output_clash.h"
#include "builder/output_files.h"
#include "builder/payload_files.h"
#include "builder/utf8_text.h"
#include "builder_test_support.h"

namespace vel::builder {
namespace {

using testing::ScratchFolder;

// Digests are compared as text, so that a failed check prints two readable strings. The high half
// of each byte comes first: 0xA9 gives "a9".
std::string Hex(const Sha1Digest& d) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  // The braces make a list of two characters to append. Adding the two with + instead would sum
  // their codes into one wrong character.
  for (uint8_t b : d) s += {kDigits[b >> 4], kDigits[b & 15]};
  return s;
}

// Every accepted row is also encoded again and must give back its own bytes, so the two directions
// are held to each other. For a refused row only the return value is checked; what the text then
// holds is left open.
TEST(Utf8Text, DecodesWellFormedAndRefusesEverythingElse) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::wstring text;
  } cases[] = {
      {"ASCII", "Setup.toml", true, L"Setup.toml"},
      {"empty", "", true, L""},
      {"two bytes", "\xC3\xA9t\xC3\xA9", true, L"\u00E9t\u00E9"},
      {"three bytes", "\xE2\x82\xAC", true, L"\u20AC"},
      {"four bytes (a pair in UTF-16)", "\xF0\x9F\x98\x80", true, L"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", true, L"\U0010FFFF"},
      {"overlong slash", "\xC0\xAF", false, L""},
      {"overlong three-byte NUL", "\xE0\x80\x80", false, L""},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false, L""},
      {"encoded surrogate", "\xED\xA0\x80", false, L""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, L""},
      {"lead byte F5", "\xF5\x80\x80\x80", false, L""},
      {"cut off", "ab\xE2\x82", false, L""},
      {"stray continuation", "a\x80z", false, L""},
      {"Latin-1 byte", "caf\xE9", false, L""},
      {"lead followed by ASCII", "\xC3(", false, L""},
  };
  for (const Case& c : cases) {
    // The text starts filled so that a decoder that appends, or that leaves the text alone on
    // empty input, fails the comparison.
    std::wstring text = L"left over";
    EXPECT_EQ(DecodeUtf8(c.bytes, text), c.valid) << c.what;
    if (c.valid) {
      EXPECT_EQ(text, c.text) << c.what;
      std::string back;
      ASSERT_TRUE(EncodeUtf8(text, back)) << c.what;
      EXPECT_EQ(back, c.bytes) << c.what << ": the text encodes to the same bytes";
    }
  }
}

TEST(Utf8Text, LoneSurrogatesHaveNoEncoding) {
  std::string bytes;
  // The unit is built by a cast because a universal character name in a literal may not name a
  // surrogate.
  EXPECT_FALSE(EncodeUtf8(std::wstring(1, static_cast<wchar_t>(0xD800)), bytes));
  EXPECT_FALSE(EncodeUtf8(L"a" + std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"b", bytes));
  // The buffer has been through two refused calls, the second with an "a" before the bad unit. It
  // must now hold exactly the four bytes of the pair.
  ASSERT_TRUE(EncodeUtf8(L"\U0001F600", bytes));
  EXPECT_EQ(bytes, "\xF0\x9F\x98\x80");
}

// Times as the Windows system converts them, so that the POSIX builder's
// times from stat equal the Windows builder's.
TEST(FileTimes, UnixTimesBecomeFileTimesAsWindowsGivesThem) {
  // The expected value comes from the system's own calendar. SystemTimeToFileTime reads the fields
  // as UTC and ignores the day of the week, which is why the third field can stay 0.
  auto fileTime = [](WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME st{year, month, 0, day, hour, minute, second, 0};
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
  };
  EXPECT_EQ(FileTimeFromUnix(0, 0), kUnixEpochTicks);
  EXPECT_EQ(FileTimeFromUnix(1577836800, 0), fileTime(2020, 1, 1, 0, 0, 0));
  // 999999999 ns divided by 100 leaves 9999999 whole ticks, one short of a full second of
  // 10000000.
  EXPECT_EQ(FileTimeFromUnix(1577836800, 999999999), fileTime(2020, 1, 1, 0, 0, 0) + 9999999)
      << "finer than 100 ns is cut off, not rounded up into the next second";
  EXPECT_EQ(FileTimeFromUnix(1577836800, 150), fileTime(2020, 1, 1, 0, 0, 0) + 1);
  EXPECT_EQ(FileTimeFromUnix(-86400, 0), fileTime(1969, 12, 31, 0, 0, 0)) << "before 1970";
  // 11644473600 seconds lie between 1601 and 1970, so this time lands exactly on tick 0. One
  // second earlier would be -10000000 ticks, which an unsigned result would wrap to a huge time;
  // it is held at 0 instead.
  EXPECT_EQ(FileTimeFromUnix(-11644473600, 0), 0u) << "1601-01-01 itself";
  EXPECT_EQ(FileTimeFromUnix(-11644473601, 0), 0u) << "before 1601";
}

// The order of a pattern's files reaches the package: it is the order of the
// upper-cased UTF-16 units, whatever the listing's order or the locale.
TEST(PayloadOrder, KeysCompareUpperCasedUtf16Units) {
  std::vector<std::wstring> names = {L"b.txt", L"A.txt", L"a\\z.txt", L"_x", L"Z", L"\u00E9", L"\U0001F600",
                                     L"\uFF21", L"a.TXT2", L"10", L"9"};
  // The keys serve only for comparing. The names themselves keep their case, so the expected list
  // shows them as they were written.
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return PayloadOrderKey(a) < PayloadOrderKey(b); });
  // Upper-casing decides the place of "_x": '_' (5F) comes after 'Z' (5A) but would come before
  // 'b' (62). "a.TXT2" precedes "a\\z.txt" because '.' (2E) is less than the separator (5C).
  const std::vector<std::wstring> expected = {L"10",     L"9", L"A.txt", L"a.TXT2", L"a\\z.txt", L"b.txt", L"Z",
                                              L"_x", L"\u00E9", L"\U0001F600", L"\uFF21"};
  EXPECT_EQ(names, expected) << "a surrogate pair (D83D) sorts before U+FF21 as UTF-16 units do";
  EXPECT_EQ(PayloadOrderKey(L"readme.TXT"), PayloadOrderKey(L"README.txt"));
}

TEST(PayloadOrder, PatternsListFilesInKeyOrderAndIgnoreCase) {
  ScratchFolder dir;
  for (const wchar_t* name : {L"p\\b.txt", L"p\\C.TXT", L"p\\a.txt", L"p\\sub\\A2.txt", L"p\\skip.bin"})
    dir.Write(name, "x");
  Project project;
  project.directory = dir.path();
  std::vector<PatternMatch> matches;
  std::wstring message;
  // The pattern has forward slashes and mixed case, and "**" must also match no folder at all, or
  // the files directly in p would be missing.
  ASSERT_EQ(ExpandPattern(project, L"p/**/*.Txt", {}, matches, message), 0u) << WideToUtf8(message);
  std::vector<std::wstring> relative;
  for (const PatternMatch& m : matches) relative.push_back(m.relative);
  // Names are relative to p, the part before the first wildcard. The whole relative path is
  // compared, so "sub\\A2.txt" sorts under S and comes last, not beside "a.txt".
  EXPECT_EQ(relative, (std::vector<std::wstring>{L"a.txt", L"b.txt", L"C.TXT", L"sub\\A2.txt"}));
  for (const PatternMatch& m : matches) EXPECT_EQ(m.facts.size, 1u);
}

TEST(BuilderPaths, AbsolutePathsOnEitherSystem) {
  struct Case {
    const wchar_t* path;
    bool windows, posix;
  } cases[] = {
      {L"C:\\p\\a.txt", true, true},   {L"c:relative", true, true},     {L"\\\\server\\share\\a", true, true},
      {L"//server/share/a", true, true}, {L"/home/u/a.txt", false, true}, {L"\\home\\u\\a.txt", false, true},
      {L"p\\a.txt", false, false},      {L"./a.txt", false, false},      {L"", false, false},
  };
  for (const Case& c : cases) {
    // The second argument chooses the rules, false for Windows and true for POSIX, so both sets
    // are checked whatever system runs the test. A drive letter or two leading separators count
    // under both; a single leading separator counts only under POSIX.
    EXPECT_EQ(IsAbsolutePath(c.path, false), c.windows) << WideToUtf8(c.path);
    EXPECT_EQ(IsAbsolutePath(c.path, true), c.posix) << WideToUtf8(c.path);
  }
  Project project;
  project.directory = L"C:\\work\\proj";
  EXPECT_EQ(ProjectPath(project, L"data/x.txt"), L"C:\\work\\proj\\data\\x.txt") << "separators made '\\'";
  // An absolute path is not put under the project's folder, but its separators are still changed.
  EXPECT_EQ(ProjectPath(project, L"D:/other/x.txt"), L"D:\\other\\x.txt");
}

TEST(InputDigest, TextIsDigestedAsUtf16LittleEndianUnits) {
  // "a" and U+1F600 with the length before them: the bytes the Windows
  // builder has always digested, on every system.
  InputDigest d;
  ASSERT_EQ(d.AddText(L"a\U0001F600"), 0u);
  Sha1Digest got{};
  ASSERT_EQ(d.Finish(got), 0u);
  // The length is eight bytes, low byte first, and counts bytes, not units: three units make 6.
  // Then 'a' is 61 00, and the pair D83D DE00 is 3D D8 00 DE.
  const uint8_t expectedBytes[] = {6, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE};
  Sha1Digest expected{};
  ASSERT_EQ(DigestOfBytes(expectedBytes, sizeof expectedBytes, expected), 0u);
  EXPECT_EQ(Hex(got), Hex(expected));
}

TEST(FileDigest, KnownDigestsFromBytesAndFromFiles) {
  Sha1Digest d{};
  ASSERT_EQ(DigestOfBytes("abc", 3, d), 0u);
  EXPECT_EQ(Hex(d), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A null pointer is allowed when the length is 0 and gives SHA-1's digest of no data.
  ASSERT_EQ(DigestOfBytes(nullptr, 0, d), 0u);
  EXPECT_EQ(Hex(d), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  ScratchFolder dir;
  const std::string big = testing::Noise((1 << 20) + 17, 5);  // more than one read
  dir.Write(L"big.bin", big);
  Sha1Digest fromFile{}, fromBytes{};
  uint64_t size = 0;
  // The 17 bytes past 1 MiB leave an uneven tail, so a tail that is dropped or digested at full
  // buffer length shows up as a difference from the digest in memory.
  ASSERT_EQ(DigestOfPath(dir / L"big.bin", fromFile, &size), 0u);
  ASSERT_EQ(DigestOfBytes(big.data(), big.size(), fromBytes), 0u);
  EXPECT_EQ(Hex(fromFile), Hex(fromBytes));
  EXPECT_EQ(size, big.size());
  EXPECT_EQ(DigestOfPath(dir / L"missing.bin", fromFile, &size), 2u);
}

TEST(FileBytes, WholeFilesUpToTheirLimit) {
  ScratchFolder dir;
  dir.Write(L"ten.bin", "0123456789");
  dir.Write(L"empty.bin", "");
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadWholeFile(dir / L"ten.bin", bytes, 10), 0u);
  EXPECT_EQ(bytes.size(), 10u);
  // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
  EXPECT_EQ(ReadWholeFile(dir / L"ten.bin", bytes, 9), static_cast<Status>(status::kFileTooLarge));
  // The buffer has been used by the earlier reads, so an empty file must clear it as well as
  // succeed.
  EXPECT_EQ(ReadWholeFile(dir / L"empty.bin", bytes), 0u);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadWholeFile(dir / L"none.bin", bytes), static_cast<Status>(status::kFileNotFound));
  EXPECT_NE(ReadWholeFile(dir.path(), bytes), 0u) << "a folder is no file";
}

TEST(FileFactsOfPaths, FilesAndFoldersAreTold) {
  ScratchFolder dir;
  dir.Write(L"sub\\f.txt", "12345");
  FileFacts facts;
  ASSERT_EQ(ReadPathFacts(dir / L"sub\\f.txt", facts), 0u);
  EXPECT_EQ(facts.size, 5u);
  EXPECT_EQ(facts.attributes & kFileAttributeDirectory, 0u);
  // A file written just now must be later than 1970 in ticks, which catches a time left at 0 or
  // given in Unix seconds.
  EXPECT_GT(facts.lastWriteTime, kUnixEpochTicks);
  ASSERT_EQ(ReadPathFacts(dir / L"sub", facts), 0u);
  EXPECT_NE(facts.attributes & kFileAttributeDirectory, 0u);
  EXPECT_EQ(ReadPathFacts(dir / L"none", facts), static_cast<Status>(status::kFileNotFound));
  std::vector<ListedEntry> entries;
  std::wstring bad;
  ASSERT_EQ(ListFolder(dir / L"sub", entries, bad), 0u);
  // One entry means that the "." and ".." of a Windows listing are left out.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, L"f.txt");
  EXPECT_EQ(entries[0].facts.size, 5u);
  // The list still holds f.txt from the call before, so it has to be cleared. ReadPathFacts, by
  // contrast, reports a missing path as an error.
  ASSERT_EQ(ListFolder(dir / L"none", entries, bad), 0u) << "a missing folder lists as empty";
  EXPECT_TRUE(entries.empty());
}

TEST(OutputFiles, FoldersCopiesAndMoves) {
  ScratchFolder dir;
  // Three folders are made in one call, from a path with mixed separators and one at its end.
  ASSERT_EQ(EnsureFolder(dir / L"a\\b/c\\"), 0u);
  FileFacts facts;
  ASSERT_EQ(ReadPathFacts(dir / L"a\\b\\c", facts), 0u);
  EXPECT_EQ(EnsureFolder(dir / L"a\\b\\c"), 0u) << "a folder that is there is fine";
  // Unlike EnsureFolder, MakeFolder reports a folder that exists, so a caller can tell whether it
  // made the folder itself.
  EXPECT_EQ(MakeFolder(dir / L"a"), static_cast<Status>(status::kAlreadyExists));

  dir.Write(L"ro.exe", "runtime");
  // A plain CopyFileW carries the read-only attribute over to the copy, which could then not be
  // opened for writing.
  SetFileAttributesW((dir / L"ro.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(CopyFileForEditing(dir / L"ro.exe", dir / L"a\\copy.exe"), 0u);
  EXPECT_EQ(GetFileAttributesW((dir / L"a\\copy.exe").c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
      << "the copy may be changed";
  EXPECT_EQ(testing::ReadAll(dir / L"a\\copy.exe"), "runtime");
  // Windows refuses to delete a read-only file, so the attribute is taken off again once the copy
  // has been checked.
  SetFileAttributesW((dir / L"ro.exe").c_str(), FILE_ATTRIBUTE_NORMAL);

  dir.Write(L"a\\old.txt", "old");
  dir.Write(L"a\\new.txt", "new");
  // The source comes first and the target second. The target already exists and must be replaced,
  // and the source must be gone afterwards.
  ASSERT_EQ(MoveReplacing(dir / L"a\\new.txt", dir / L"a\\old.txt"), 0u);
  EXPECT_EQ(testing::ReadAll(dir / L"a\\old.txt"), "new");
  EXPECT_NE(ReadPathFacts(dir / L"a\\new.txt", facts), 0u);

  RemoveFolderAndFiles(dir / L"a\\b\\c\\");
  EXPECT_NE(ReadPathFacts(dir / L"a\\b\\c", facts), 0u);
  EXPECT_NE(ProcessNumber(), 0u);
}

TEST(OutputClash, TheSameFileByAnotherNameIsFound) {
  ScratchFolder dir;
  dir.Write(L"in\\Setup.toml", "x");
  dir.Write(L"in\\other.toml", "y");
  // The matching input stands second, so the search has to go past an input that does not match.
  const std::vector<BuildInput> inputs = {{dir / L"in\\other.toml", L"payload file"},
                                          {dir / L"in\\Setup.toml", L"the project file"}};
  // The path differs in letter case and goes through "sub", a folder that was never made, so ".."
  // has to be resolved in the path's text.
  const BuildInput* clash = InputAtOutput(dir / L"in\\sub\\..\\SETUP.TOML", inputs);
  ASSERT_NE(clash, nullptr);
  EXPECT_EQ(clash->what, L"the project file");
  EXPECT_EQ(InputAtOutput(dir / L"in\\Setup.exe", inputs), nullptr) << "nothing there yet";
  dir.Write(L"out\\Setup.toml", "z");
  EXPECT_EQ(InputAtOutput(dir / L"out\\Setup.toml", inputs), nullptr) << "same name, another file";
}

TEST(Environment, SetEmptyAndUnsetAreTold) {
  std::wstring value = L"left over";
  SetEnvironmentVariableW(L"VEL_TEST_PLATFORM_VALUE", L"C:\\runtime \u00E9");
  EXPECT_TRUE(EnvironmentValue(L"VEL_TEST_PLATFORM_VALUE", value));
  EXPECT_EQ(value, L"C:\\runtime \u00E9");
  // GetEnvironmentVariableW returns 0 both for an empty and for an unset variable, and only the
  // last error tells them apart. An empty one must count as set and overwrite the earlier value.
  SetEnvironmentVariableW(L"VEL_TEST_PLATFORM_VALUE", L"");
  EXPECT_TRUE(EnvironmentValue(L"VEL_TEST_PLATFORM_VALUE", value));
  EXPECT_EQ(value, L"");
  // A null value removes the variable, which also keeps it from reaching later tests in this
  // process.
  SetEnvironmentVariableW(L"VEL_TEST_PLATFORM_VALUE", nullptr);
  EXPECT_FALSE(EnvironmentValue(L"VEL_TEST_PLATFORM_VALUE", value));
}

}  // namespace
}  // namespace vel::builder
