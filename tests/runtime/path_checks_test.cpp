// The checks of package paths and names: what is a full path on a volume,
// what is one plain name.
#include "runtime/path_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace vel {
namespace {

// A drive path needs a letter, a colon and a separator, so the drive-relative "C:x" fails. A
// network path needs both a server and a share. The "\\?\" and "\\.\" prefixes are refused
// although they start like one.
TEST(PathChecks, FullPathsOnAVolume) {
  struct Case {
    const wchar_t* path;
    bool absolute;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\App", true}, {L"c:/x", true},          {L"C:\\", true},
      {L"\\\\server\\share", true},       {L"\\\\server\\share\\a", true},
      {L"..\\x", false},                  {L"x", false},             {L"", false},
      {L"C:x", false},                    {L"\\x", false},           {L"\\\\server", false},
      {L"\\\\server\\", false},           {L"\\\\?\\C:\\x", false},  {L"\\\\.\\PhysicalDrive0", false},
      {L"\\\\\\share", false},            {L"1:\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAbsoluteVolumePath(c.path), c.absolute) << std::wstring(c.path).size();
}

TEST(PathChecks, PlainFileNames) {
  // Device names count only as the whole stem, so "con2" and "nul-device.txt" pass.
  for (const wchar_t* name : {L"a.txt", L"Readme", L"con2", L"COM0", L"nul-device.txt", L".profile", L"a b.c"})
    EXPECT_TRUE(IsPlainFileName(name)) << static_cast<const void*>(name);
  const std::wstring longest(kMaxNameLength, L'x');
  EXPECT_TRUE(IsPlainFileName(longest));
  // The stem ends at the first dot and case is ignored, which is why "aux.tar.gz" and "Nul.txt"
  // fail. A final dot or blank is refused as well.
  for (const wchar_t* name : {L"", L".", L"..", L"a\\b", L"a/b", L"c:x", L"a*", L"a?", L"a\"b", L"a|b", L"a<b",
                              L"a>b", L"tab\t", L"CON", L"nul", L"Nul.txt", L"aux.tar.gz", L"PRN", L"COM1", L"lpt9.log",
                              L"dot.", L"blank "})
    EXPECT_FALSE(IsPlainFileName(name)) << std::wstring(name).size();
  EXPECT_FALSE(IsPlainFileName(longest + L"x"));
}

TEST(PathChecks, ClimbingOut) {
  // A ".." part counts wherever it stands, even in "a/../b", which would end up inside again.
  for (const wchar_t* path : {L"..", L"..\\x", L"<INSTALLDIR>\\..\\Windows", L"a/../b", L"a\\.."})
    EXPECT_TRUE(ClimbsOut(path));
  // Dots within a longer part, as in "..b" or "...", do not climb.
  for (const wchar_t* path : {L"", L"<INSTALLDIR>\\bin", L"a\\..b\\c", L"...", L"a\\.\\b", L"..x"})
    EXPECT_FALSE(ClimbsOut(path));
}

}  // namespace
}  // namespace vel
