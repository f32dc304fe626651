/*
 * Checks the path helpers: taking paths apart and joining them, resolving and comparing them,
 * building relative paths, cleaning invalid characters and matching wildcard patterns. Most tests
 * are tables of inputs and results that run on text alone. The PathResolve tests also use the
 * current directory and real files, and need the runtime context that their fixture sets up. Many
 * of the functions edit the string they are given, so the loops copy the table entry first and
 * then check both the return value and the changed path.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/path_match.h"
#include "runtime/path_parts.h"
#include "runtime/path_resolve.h"
#include "runtime/path_sanitize.h"
#include "runtime/runtime_context.h"
#include "scratch_folder.h"

namespace vel {
namespace {

// As a stop position this means that cleaning ran to the end of the path.
constexpr size_t npos = std::wstring::npos;

TEST(PathParts, RootForEachKindOfPath) {
  struct Case {
    const wchar_t* path;
    const wchar_t* root;
    bool hasRoot;
  } cases[] = {
      {L"C:\\dir\\x", L"C:", true},
      {L"c:", L"c:", true},
      {L"C:rel", L"C:", true},
      {L"\\\\server\\share\\dir", L"\\\\server\\share", true},
      {L"//server/share", L"//server/share", true},
      {L"\\\\server", L"\\\\server", true},
      {L"\\dir\\x", L"", true},
      {L"/dir", L"", true},
      {L"dir\\x", L"", false},
      {L"ab:c", L"", false},
      {L"", L"", false},
  };
  // An empty root has two meanings, and PathHasRoot tells them apart: "\dir\x" is rooted without
  // naming a volume, while "dir\x" has no root at all. A colon counts only after a single letter,
  // so "ab:c" is a plain name.
  for (const auto& c : cases) {
    EXPECT_EQ(PathRoot(c.path), c.root) << c.path;
    EXPECT_EQ(PathHasRoot(c.path), c.hasRoot) << c.path;
  }
  EXPECT_EQ(PathRoot(nullptr), L"");
}

TEST(PathParts, CutAfterRootKeepsRootAndReturnsRest) {
  struct Case {
    const wchar_t* path;
    const wchar_t* root;
    const wchar_t* rest;
  } cases[] = {
      {L"C:\\a\\b", L"C:", L"a\\b"},
      {L"C:\\\\a", L"C:", L"a"},
      {L"\\\\srv\\sh\\x\\y", L"\\\\srv\\sh", L"x\\y"},
      {L"a\\b", L"", L"a\\b"},
      {L"\\a", L"", L"a"},
      {L"C:", L"C:", L""},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path;
    // The separators between root and rest end up in neither piece: "C:\\a" with two backslashes
    // splits into "C:" and "a".
    EXPECT_EQ(CutAfterRoot(path), c.rest) << c.path;
    EXPECT_EQ(path, c.root) << c.path;
  }
}

TEST(PathParts, NextSeparatorFindsEitherKind) {
  std::wstring_view p = L"a/b\\c";
  EXPECT_EQ(NextSeparator(p), 1u);
  EXPECT_EQ(NextSeparator(p, 2), 3u);
  // With no separator left, or a start beyond the end, the result is the length and not npos, so
  // callers can cut there directly.
  EXPECT_EQ(NextSeparator(p, 4), p.size());
  EXPECT_EQ(NextSeparator(p, 99), p.size());
}

TEST(PathParts, CutToParentCopiesTheLastPart) {
  struct Case {
    const wchar_t* path;
    const wchar_t* parent;
    const wchar_t* last;
    bool found;
  } cases[] = {
      {L"C:\\dir\\file.txt", L"C:\\dir", L"file.txt", true},
      {L"C:/dir/sub", L"C:/dir", L"sub", true},
      {L"C:\\dir\\", L"C:\\dir", L"", true},
      {L"C:\\file", L"C:", L"file", true},
      {L"file", L"", L"file", false},
  };
  for (const auto& c : cases) {
    // The junk value shows that last is overwritten even when it ends up empty, as for a path with
    // a trailing separator. Without a separator the call returns false but still moves the whole
    // text to last.
    std::wstring path = c.path, last = L"junk";
    EXPECT_EQ(CutToParent(path, &last), c.found) << c.path;
    EXPECT_EQ(path, c.parent) << c.path;
    EXPECT_EQ(last, c.last) << c.path;
  }
}

TEST(PathParts, TrailingSeparators) {
  std::wstring p = L"C:\\dir\\\\/";
  RemoveTrailingSeparators(p);
  EXPECT_EQ(p, L"C:\\dir");
  // Nothing protects a root here: a path made only of separators becomes empty.
  p = L"\\\\";
  RemoveTrailingSeparators(p);
  EXPECT_EQ(p, L"");

  p = L"C:\\dir";
  EXPECT_TRUE(AddTrailingSeparator(p));
  EXPECT_EQ(p, L"C:\\dir\\");
  EXPECT_FALSE(AddTrailingSeparator(p));
  p = L"C:/dir/";
  EXPECT_FALSE(AddTrailingSeparator(p));
  EXPECT_EQ(p, L"C:/dir/");
  // An empty path stays empty: a lone backslash would name the root.
  p.clear();
  EXPECT_FALSE(AddTrailingSeparator(p));
  EXPECT_EQ(p, L"");
}

TEST(PathParts, AddTrailingSeparatorNeedsTwoFreeCells) {
  std::wstring p = L"abc";  // 3 characters and the terminator: 4 cells used
  // The limit counts cells including the terminator. "abc" occupies four, so the added backslash
  // needs a fifth, and a refusal leaves the path as it was.
  EXPECT_FALSE(AddTrailingSeparator(p, 4));
  EXPECT_EQ(p, L"abc");
  EXPECT_TRUE(AddTrailingSeparator(p, 5));
  EXPECT_EQ(p, L"abc\\");
}

TEST(PathParts, JoinAddsOneSeparatorAndTheSuffix) {
  struct Case {
    const wchar_t* path;
    const wchar_t* part;
    const wchar_t* suffix;
    const wchar_t* joined;
  } cases[] = {
      {L"C:\\dir", L"file", L"", L"C:\\dir\\file"},
      {L"C:\\dir\\", L"\\file", L"", L"C:\\dir\\file"},
      {L"C:\\dir/", L"//file", L"", L"C:\\dir/file"},
      {L"C:\\dir", L"sub\\file", L".tmp", L"C:\\dir\\sub\\file.tmp"},
      {L"C:\\dir", L"", L".tmp", L"C:\\dir.tmp"},
      {L"C:\\dir", L"", L"", L"C:\\dir"},
      {L"", L"file", L"", L"file"},
  };
  // A separator already at the end of the path is kept in its own style, and those at the start of
  // the part are dropped, so "C:\dir/" and "//file" give "C:\dir/file". With an empty part no
  // separator is added, and the suffix joins the path itself.
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.path, c.part, c.suffix), c.joined) << c.path << L"|" << c.part;
}

TEST(PathParts, ReplaceExtensionLooksOnlyAtTheFileName) {
  // The dot in the folder "d.x" must not be taken for the start of an extension; the second case
  // would otherwise cut the path there.
  EXPECT_EQ(ReplaceExtension(L"C:\\d.x\\file.txt", L".bak"), L"C:\\d.x\\file.bak");
  EXPECT_EQ(ReplaceExtension(L"C:\\d.x\\file", L".bak"), L"C:\\d.x\\file.bak");
  EXPECT_EQ(ReplaceExtension(L"a.tar.gz", L".zip"), L"a.tar.zip");
  EXPECT_EQ(ReplaceExtension(L"a.txt", L""), L"a");
}

// Sets up and releases the runtime context around each test that resolves paths.
class PathResolve : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

TEST_F(PathResolve, FullPathResolvesOrCopiesUnchanged) {
  EXPECT_EQ(FullPath(L"C:\\a\\..\\b\\.\\c"), L"C:\\b\\c");
  EXPECT_EQ(FullPath(L"C:/a/b"), L"C:\\a\\b");
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  EXPECT_EQ(FullPath(L"x.txt"), JoinPath(current, L"x.txt"));
  // "C:\b" needs 5 cells: with 4 the path comes back unchanged, cut to 3 characters.
  EXPECT_EQ(FullPath(L"C:\\a\\..\\b", 5), L"C:\\b");
  EXPECT_EQ(FullPath(L"C:\\a\\..\\b", 4), L"C:\\");
  EXPECT_EQ(FullPath(L"C:\\a\\..\\b", 40), L"C:\\b");
  EXPECT_EQ(FullPath(L""), L"");
}

TEST_F(PathResolve, SamePathIgnoresCaseAndKnowsShortNames) {
  EXPECT_TRUE(SamePath(L"C:\\Windows\\System32", L"c:\\WINDOWS\\system32"));
  EXPECT_FALSE(SamePath(L"C:\\Windows", L"C:\\Windows\\System32"));
  // Neither path exists, so the answer has to come from comparing their text.
  EXPECT_FALSE(SamePath(L"C:\\nowhere\\a", L"C:\\nowhere\\b"));

  ScratchFolder folder(L"samepath");
  std::wstring longName = folder.Write(L"a rather long file name.text", "x");
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(longName.c_str(), shortName, MAX_PATH), 0u);
  // Needs a volume that creates short names; elsewhere the two names are equal and the test stops
  // here.
  ASSERT_NE(std::wstring(shortName), longName);
  EXPECT_TRUE(SamePath(longName, shortName));
  // A second real file rules out an answer that only checks whether both paths exist.
  EXPECT_FALSE(SamePath(folder.Write(L"another long file name.text", "y"), shortName));
}

TEST(PathRelative, Table) {
  struct Case {
    const wchar_t* base;
    const wchar_t* target;
    const wchar_t* relative;
  } cases[] = {
      {L"C:\\a\\b", L"C:\\a\\b\\c\\d.txt", L"c\\d.txt"},
      {L"C:\\a\\b\\c", L"C:\\a\\x\\y", L"..\\..\\x\\y"},
      {L"C:\\a\\b\\c\\d", L"C:\\a\\f", L"..\\..\\..\\f"},
      {L"C:\\a\\b\\", L"C:\\a\\b\\c\\", L"c"},
      {L"C:\\a\\b", L"C:\\a\\b", L""},
      {L"C:\\a\\b", L"C:\\a", L".."},
      {L"c:\\A\\b", L"C:\\a\\B\\f", L"f"},
      {L"C:/a/b", L"C:\\a\\c", L"..\\c"},
      {L"C:\\Windows", L"C:\\Windows\\System32\\drivers\\x.sys", L"System32\\drivers\\x.sys"},
      {L"C:\\a", L"D:\\a\\b", L"D:\\a\\b"},
      {L"\\\\srv\\share\\a", L"\\\\SRV\\share\\b", L"..\\b"},
      {L"\\\\srv\\one\\a", L"\\\\srv\\two\\a", L"\\\\srv\\two\\a"},
      {L"a\\b", L"a\\c", L"..\\c"},
      {L"\\a", L"a\\b", L"a\\b"},
      // Only A to Z fold.
      {L"C:\\\u00c4", L"C:\\\u00e4\\f", L"..\\\u00e4\\f"},
      {L"C:\\a", L"", L""},
  };
  // The base counts as a folder. From "C:\a\b\c" to "C:\a\x\y" the common part is "C:\a", so the
  // two remaining base parts become two ".." and "x\y" follows. When drive, share or rootedness
  // differ, no relative form exists and the target comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(RelativePath(c.base, c.target), c.relative) << c.base << L" -> " << c.target;
}

TEST(PathSanitize, Table) {
  struct Case {
    const wchar_t* in;
    unsigned flags;
    const wchar_t* out;
    size_t stop;
  } cases[] = {
      {L"C:/dir/a:b", kSanitizeName, L"C:\\dir\\a_b", npos},
      {L"C:\\dir\\a*b?c", kSanitizeName, L"C:\\dir\\a_b_c", npos},
      {L"C:\\dir\\a*b?c", kSanitizeReplace, L"C:\\dir\\a*b?c", npos},
      {L"a\"b|c<d>e\x7f" L"f\x01g\x1fh", kSanitizeReplace, L"a_b_c_d_e_f_g_h", npos},
      {L"a:", kSanitizeReplace, L"a:", npos},
      {L":a:", kSanitizeReplace, L"_a_", npos},
      {L"\\\\server\\\\share//dir", kSanitizeReplace, L"\\\\server\\share\\dir", npos},
      {L"///x", kSanitizeReplace, L"\\\\x", npos},
      {L"C:\\\\dir\\\\\\sub\\\\", kSanitizeReplace, L"C:\\dir\\sub\\", npos},
      {L"x\\/y", kSanitizeReplace, L"x\\y", npos},
      {L"C:/x", 0, L"C:\\x", npos},
      {L"C:\\a*b", 0, L"C:\\a*b", npos},
      // Stopping: the cleaned part up to the invalid character, the rest as it was.
      {L"C:/a//b:c/d", 0, L"C:\\a\\b:c/d", 6},
      {L"C:\\a?b", kSanitizeWildcards, L"C:\\a?b", 4},
      {L"|x", 0, L"|x", 0},
  };
  for (const auto& c : cases) {
    // A stop position refers to the cleaned text. In "C:/a//b:c/d" the colon stands at 7, but the
    // doubled slash has shrunk to one, so the result is 6. A colon is valid only after a leading
    // drive letter, which is why "a:" stays and ":a:" becomes "_a_". A doubled separator survives
    // only at the start, where it marks a network path.
    std::wstring path = c.in;
    EXPECT_EQ(SanitizePath(path, c.flags), c.stop) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
  std::wstring other = L"a<b";
  SanitizePath(other, kSanitizeReplace, L'-');
  EXPECT_EQ(other, L"a-b");
}

TEST(PathSanitize, ContainsWildcard) {
  EXPECT_TRUE(ContainsWildcard(L"C:\\a*"));
  EXPECT_TRUE(ContainsWildcard(L"a?b"));
  EXPECT_FALSE(ContainsWildcard(L"C:\\ab"));
  EXPECT_FALSE(ContainsWildcard(nullptr));
}

TEST(PathMatch, Table) {
  struct Case {
    const wchar_t* name;
    const wchar_t* pattern;
    bool cut;
    bool match;
  } cases[] = {
      {L"a\\b", L"*\\b", false, true},
      {L"ab", L"a?", false, true},
      {L"a\\b", L"a*", false, false},
      {L"a/b", L"a\\b", false, true},
      {L"a\\b", L"a/b", false, true},
      {L"ab", L"a\\b", false, false},
      {L"A\\B.TXT", L"a\\*.txt", false, true},
      {L"abc", L"a*c", false, true},
      {L"ac", L"a*c", false, true},
      {L"abc\\d", L"a*d", false, false},
      {L"abc\\d", L"a*\\d", false, true},
      {L"abcabd", L"*abd", false, true},
      {L"abcab", L"*abd", false, false},
      {L"abc", L"**c", false, true},
      {L"", L"*", false, true},
      {L"", L"", false, true},
      {L"a", L"", false, false},
      {L"", L"a", false, false},
      {L"abc", L"ab", false, false},
      // "?" at a separator matches nothing; at the end of the name only as the last pattern character.
      {L"a\\b", L"a?\\b", false, true},
      {L"ab", L"ab?", false, true},
      {L"ab", L"ab??", false, false},
      {L"ab", L"a??", false, true},
      {L"abc", L"a?", false, false},
      {L"a\\b", L"?\\?", false, true},
      {L"dir\\sub\\f.txt", L"*\\*\\*.txt", false, true},
      {L"dir\\f.txt", L"*\\*\\*.txt", false, false},
      // The ".*" cut.
      {L"file", L"*.*", false, false},
      {L"file", L"*.*", true, true},
      {L"file.txt", L"*.*", true, true},
      {L"axe", L"a*.*", true, true},
      {L"b", L"a*.*", true, false},
      {L"a", L"a.*", true, false},
      {L"a.x", L"a.*", true, true},
      {L"\u00c4B", L"\u00e4b", false, true},
  };
  // A star does not cross a separator, so "a*d" fails on "abc\d". It must also be able to retry:
  // on "abcabd" the pattern "*abd" first fails at the "c", then lets the star take "abc". The cut
  // drops ".*" after a star, so "*.*" accepts "file", but "a.*" still needs the dot. Case folding
  // reaches beyond A to Z here, unlike in RelativePath.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchPath(c.name, c.pattern, c.cut), c.match) << c.name << L" ~ " << c.pattern << L" cut " << c.cut;
  }
}

TEST(PathMatch, ManyStarsOnALongNameStillFinish) {
  std::wstring name(3000, L'a');
  // Trying every way to share 3000 letters among the stars would practically never end, so the
  // matcher must not go back through all earlier stars after a mismatch.
  EXPECT_FALSE(MatchPath(name, L"*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchPath(name + L"b", L"*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace vel
