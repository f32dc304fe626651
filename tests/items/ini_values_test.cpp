// INI values under Wine: test-only INI files in the scratch folder, written
// and read back through the profile functions and the file's bytes.
#include "items/ini_values.h"

#include <gtest/gtest.h>

#include <string>

#include "items/tracked_paths.h"
#include "runtime/text_file.h"
#include "tests/items/ini_environment_fixture.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new IniEnvironmentEnvironment);

// Returns the raw bytes, so that a test can compare encoding marks and line ends that a decoding
// read would hide. A file that can't be opened gives "<missing>", which keeps it apart from an
// empty file.
std::string Bytes(const std::wstring& path) {
  std::string bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(h);
  return bytes;
}

// True for folders as well as files; the first test uses it for both.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The key's value, or "<missing>".
std::wstring IniRead(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t buffer[4096];
  // The default text tells an absent key from one with an empty value, which reads as "". The file
  // needs a full path, because the profile functions look for a bare name in the Windows folder.
  GetPrivateProfileStringW(section, key, L"<missing>", buffer, 4096, file.c_str());
  return buffer;
}

// The file decoded, with its encoding.
std::wstring Decoded(const std::wstring& file, UINT* encoding = nullptr) {
  std::wstring text;
  // EXPECT is used because ASSERT can't be used in a function that returns a value. On a failed
  // read the test goes on with whatever text holds.
  EXPECT_EQ(ReadTextFile(file, CP_ACP, text, encoding), 0u) << Utf8(file);
  return text;
}

class IniValues : public IniEnvironmentTest {
 protected:
  // The key is stored as the item's name, and file and section go into the default texts, where
  // markup is still unexpanded. A positive request makes the install action a121 take the item, a
  // negative one the removal action a122.
  Record* AddIni(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                 const std::wstring& value, int32_t requested) {
    Record* item = AddValue(rec::iniv::kTag, key, value, requested);
    Mutable(*item, rec::iniv::IniFile).defaultText = file;
    Mutable(*item, rec::iniv::IniSection).defaultText = section;
    return item;
  }
  // Lets one record go through an install and then a removal, keeping what the first run captured
  // in it. A request of 0 takes the item out of both directions.
  void SetRequested(Record* item, int32_t requested) { ItemFields(*item).RequestedAction = requested; }
};

// Neither folder exists at the start, so the install must make both "new" and "new\deeper" before
// it can write the file.
TEST_F(IniValues, InstallCreatesFolderAndFileAndRemovalLeavesNoTrace) {
  std::wstring folder = scratch() / L"new\\deeper";
  std::wstring file = folder + L"\\test.ini";
  Record* item = AddIni(file, L"Main", L"Key", L"Value", 5);
  Record* install = AddAction(rec::a121::kTag);
  ASSERT_EQ(Execute(*install), 0);
  EXPECT_EQ(IniRead(file, L"Main", L"Key"), L"Value");
  EXPECT_EQ(Trace(0x74019), std::vector<std::string>{Utf8(file) + "|Main|Key|Value"});
  // The two folders made for the file belong to the installation.
  ASSERT_EQ(db().trackedPaths.Count(), 2u);
  for (Record* tracked : db().trackedPaths) EXPECT_EQ(TrackStateOf(*tracked), kTrackOwned);

  SetRequested(item, -3);
  Record* remove = AddAction(rec::a122::kTag);
  ASSERT_EQ(Execute(*remove), 0);
  EXPECT_EQ(Trace(0x7401A), std::vector<std::string>{Utf8(file) + "|Main|Key"});
  // The file held nothing but this key, so the removal deletes the file itself. The folders are
  // checked only after DiscardTrackedPaths, which handles the tracked ones.
  EXPECT_FALSE(Exists(file));
  DiscardTrackedPaths(db(), true);
  EXPECT_FALSE(Exists(scratch() / L"new"));
}

TEST_F(IniValues, RemovingOneKeyKeepsTheRestOfTheSectionAndTheComments) {
  std::wstring file = scratch().Write(L"keep.ini", "; header comment\r\n[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n");
  AddIni(file, L"S", L"A", L"1", -3);
  Record* remove = AddAction(rec::a122::kTag);
  ASSERT_EQ(Execute(*remove), 0);
  EXPECT_EQ(IniRead(file, L"S", L"A"), L"<missing>");
  EXPECT_EQ(IniRead(file, L"S", L"B"), L"2");
  EXPECT_EQ(IniRead(file, L"T", L"C"), L"3");
  EXPECT_NE(Decoded(file).find(L"; header comment"), std::wstring::npos);
}

TEST_F(IniValues, EmptiedSectionGoesButAFileWithOtherTextStays) {
  // The comment stands before the section, so removing the last key empties [S] but not the file.
  // Compare the first test, where nothing is left and the file goes too.
  std::wstring file = scratch().Write(L"other.ini", "; keep me\r\n[S]\r\nA=1\r\n");
  AddIni(file, L"S", L"A", L"1", -3);
  ASSERT_EQ(Execute(*AddAction(rec::a122::kTag)), 0);
  std::wstring text = Decoded(file);
  EXPECT_EQ(text.find(L"[S]"), std::wstring::npos) << Utf8(text);
  EXPECT_NE(text.find(L"; keep me"), std::wstring::npos) << Utf8(text);
}

TEST_F(IniValues, StarDeletesTheWholeSection) {
  std::wstring file = scratch().Write(L"star.ini", "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n");
  // With "*" as the key the item names no single value: A and B both go, although neither is
  // mentioned, and [T] is untouched.
  AddIni(file, L"S", L"*", L"", -3);
  ASSERT_EQ(Execute(*AddAction(rec::a122::kTag)), 0);
  EXPECT_EQ(IniRead(file, L"S", L"A"), L"<missing>");
  EXPECT_EQ(IniRead(file, L"S", L"B"), L"<missing>");
  EXPECT_EQ(IniRead(file, L"T", L"C"), L"3");
}

// Code 5 writes in any case, code 1 only where there is no value yet. "Empty=" counts as having
// none and becomes "filled", while "Full=x" keeps its x.
TEST_F(IniValues, TildeWritesAnEmptyValueAndCodeOneTreatsAnEmptyValueAsMissing) {
  std::wstring file = scratch().Write(L"tilde.ini", "[S]\r\nEmpty=\r\nFull=x\r\n");
  AddIni(file, L"S", L"New", L"~", 5);
  AddIni(file, L"S", L"Empty", L"filled", 1);
  AddIni(file, L"S", L"Full", L"replaced", 1);
  ASSERT_EQ(Execute(*AddAction(rec::a121::kTag)), 0);
  EXPECT_EQ(IniRead(file, L"S", L"New"), L"");
  // The read above shows an empty value; this one shows that the key's line really stands in the
  // file.
  EXPECT_NE(Decoded(file).find(L"New="), std::wstring::npos);
  EXPECT_EQ(IniRead(file, L"S", L"Empty"), L"filled");
  EXPECT_EQ(IniRead(file, L"S", L"Full"), L"x");
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  UINT encoding;
};

TEST_F(IniValues, TheFileKeepsItsEncodingAndAMissingFinalLineFeedLosesNothing) {
  // None of the three files ends with a line feed. The UTF-16 bytes contain zeros, so their length
  // is passed explicitly: 2 for the mark plus 8 characters of 2 bytes each make 18. The zero
  // before the digit 1 is written with three octal digits, since a shorter escape would swallow
  // the 1.
  const EncodingCase cases[] = {
      {"ansi.ini", "[S]\r\nA=1", CP_ACP},
      {"utf8.ini", "\xEF\xBB\xBF[S]\r\nA=1", kTextUtf8},
      {"utf16.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0A\0=\0001\0", 18), kTextUtf16Le},
  };
  for (const EncodingCase& c : cases) {
    std::wstring file = scratch().Write(std::wstring(c.name, c.name + strlen(c.name)), c.bytes);
    // The ANSI file gets plain ASCII, which any code page can hold. The other two get accented and
    // Chinese characters, which would be damaged if the file were rewritten in the ANSI code page.
    Record* item = AddIni(file, L"S", L"B", c.encoding == CP_ACP ? L"plain" : L"\u00e9t\u00e9 \u4e2d", 5);
    Record* install = AddAction(rec::a121::kTag);
    ASSERT_EQ(Execute(*install), 0) << c.name;
    UINT encoding = 0;
    std::wstring text = Decoded(file, &encoding);
    EXPECT_EQ(encoding, c.encoding) << c.name;
    EXPECT_EQ(IniRead(file, L"S", L"A"), L"1") << c.name;
    EXPECT_EQ(IniRead(file, L"S", L"B"), Get(*item, rec::sysx::ValueText).defaultText) << c.name;
    // A line feed must have been put after the old last line. Without it the new key would run
    // into the old value, as in "A=1B=plain", and both would be lost. The decoded text is expected
    // to have bare line feeds.
    EXPECT_NE(text.find(L"A=1\n"), std::wstring::npos) << c.name << " " << Utf8(text);
    SetRequested(item, 0);  // later cases leave this file alone
  }
}

TEST_F(IniValues, RollbackAfterAFailureRestoresEveryValueExactly) {
  // Three old values that are easily mixed up: an ordinary text, an empty one and a literal "~".
  // As an item's value "~" means empty, so the undo must write this old one back literally.
  const std::string before = "[S]\r\nOld=before\r\nEmpty=\r\nTilde=~\r\n";
  std::wstring file = scratch().Write(L"rollback.ini", before);
  // A file of this name makes it impossible to create the folder "blocker\sub", which is how the
  // last item is made to fail.
  scratch().Write(L"blocker", "a file where a folder would be");
  AddIni(file, L"S", L"Old", L"after", 5);
  AddIni(file, L"S", L"Empty", L"after", 5);
  AddIni(file, L"S", L"Tilde", L"after", 5);
  AddIni(file, L"S", L"Added", L"after", 5);
  AddIni(scratch() / L"blocker\\sub\\fail.ini", L"S", L"K", L"v", 5);
  Record* install = AddAction(rec::a121::kTag);
  ASSERT_EQ(Execute(*install), -3);
  EXPECT_EQ(failures, std::vector<uint32_t>{0x10});
  // The failure by itself undoes nothing: the value written earlier stays until Rollback is
  // called.
  EXPECT_EQ(IniRead(file, L"S", L"Old"), L"after");
  ASSERT_EQ(Trace(0x7C027).size(), 1u);
  // Finding the text at position 0 makes this a prefix test. What follows the last "|" is left
  // unchecked.
  EXPECT_EQ(Trace(0x7C027)[0].rfind(Utf8(scratch() / L"blocker\\sub\\fail.ini") + "|S|K|v|", 0), 0u)
      << Trace(0x7C027)[0];

  Rollback(*install);
  EXPECT_EQ(IniRead(file, L"S", L"Old"), L"before");
  EXPECT_EQ(IniRead(file, L"S", L"Empty"), L"");
  EXPECT_EQ(IniRead(file, L"S", L"Tilde"), L"~");
  EXPECT_EQ(IniRead(file, L"S", L"Added"), L"<missing>");
  // Comparing bytes is stricter than the reads above: it also catches a changed line end, a moved
  // key or a leftover of "Added".
  EXPECT_EQ(Bytes(file), before);
}

// Here there is no earlier content to put back, so undoing the write means removing the file and
// not just its key.
TEST_F(IniValues, RollbackOfAFreshFileDeletesIt) {
  std::wstring file = scratch() / L"fresh.ini";
  AddIni(file, L"S", L"K", L"v", 5);
  Record* install = AddAction(rec::a121::kTag);
  ASSERT_EQ(Execute(*install), 0);
  ASSERT_TRUE(Exists(file));
  Rollback(*install);
  EXPECT_FALSE(Exists(file));
}

TEST_F(IniValues, RemovalRestoresThePreInstallText) {
  std::wstring file = scratch().Write(L"restore.ini", "[S]\r\nK=original\r\n");
  Record* item = AddIni(file, L"S", L"K", L"mine", 5);
  Set(*item, rec::insi::RemoveAction, -4);
  ASSERT_EQ(Execute(*AddAction(rec::a121::kTag)), 0);
  EXPECT_EQ(IniRead(file, L"S", L"K"), L"mine");
  // The install stored the text it was about to overwrite in the item. The removal with -4 writes
  // that text back, whereas -3 in the tests above deletes the key.
  EXPECT_EQ(Get(*item, rec::sysx::PreInstallValue), L"original");
  SetRequested(item, -4);
  ASSERT_EQ(Execute(*AddAction(rec::a122::kTag)), 0);
  EXPECT_EQ(IniRead(file, L"S", L"K"), L"original");
}

TEST_F(IniValues, FirstUseExpandsAndCleansThePlace) {
  SetEnvironmentVariableW(L"VELTEST_INI_FOLDER", scratch().path().c_str());
  Record* item = AddIni(L"<%VELTEST_INI_FOLDER>/sub/x.ini", L"Sec<%VELTEST_INI_FOLDER=!>", L"K", L"v", 5);
  ASSERT_EQ(Execute(*AddAction(rec::a121::kTag)), 0);
  // The expanded place is stored back in the record, with the forward slashes turned into
  // backslashes.
  EXPECT_EQ(Get(*item, rec::iniv::IniFile).defaultText, scratch().path() + L"\\sub\\x.ini");
  // The section name is taken from the record after the run instead of being spelled out, so this
  // checks that the value was written under the very name the item now carries.
  EXPECT_EQ(IniRead(scratch() / L"sub\\x.ini", Get(*item, rec::iniv::IniSection).defaultText.c_str(), L"K"), L"v");
  SetEnvironmentVariableW(L"VELTEST_INI_FOLDER", nullptr);
}

TEST_F(IniValues, KeepMarkedItemsAreSkippedAndCancelStopsFirst) {
  std::wstring file = scratch() / L"skip.ini";
  Record* item = AddIni(file, L"S", L"K", L"v", 5);
  // Bit 1 of ItemFlags marks the item, and it is passed over only while the keepMarked option is
  // set as well. Skipping is not a failure, so Execute still returns 0.
  Set(*item, rec::insi::ItemFlags, 1u);
  keepMarked = 1;
  ASSERT_EQ(Execute(*AddAction(rec::a121::kTag)), 0);
  EXPECT_FALSE(Exists(file));
  // The option is switched off again so that the second run would write the file if the negative
  // install status did not stop it. Otherwise the last check would prove nothing.
  keepMarked = 0;
  installStatus = -1;
  EXPECT_EQ(Execute(*AddAction(rec::a121::kTag)), -4);
  EXPECT_FALSE(Exists(file));
}

TEST_F(IniValues, AFailureThatDoesNotStopLetsTheRestGoOn) {
  failuresStop = false;
  scratch().Write(L"blocker", "x");
  AddIni(scratch() / L"blocker\\a.ini", L"S", L"K", L"v", 5);
  std::wstring file = scratch() / L"after.ini";
  AddIni(file, L"S", L"K", L"v", 5);
  // The same kind of failure gave -3 in the rollback test. Here the failure rule lets the action
  // go on, so it ends with 0 although one failure was reported.
  ASSERT_EQ(Execute(*AddAction(rec::a121::kTag)), 0);
  EXPECT_EQ(failures, std::vector<uint32_t>{0x10});
  EXPECT_EQ(IniRead(file, L"S", L"K"), L"v");
}

}  // namespace
}  // namespace vel::testing
