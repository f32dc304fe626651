// Registry paths, value texts and the value rules, without the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/registry_keys.h"
#include "items/registry_value_rules.h"
#include "items/registry_values.h"
#include "runtime/runtime_context.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// Checks the text side of the registry items: splitting a path into root and subkey, turning text
// into typed data and back, working out a value's new text and choosing its name. The larger tests
// are tables whose rows run through one loop, with a message or trace naming the row. Small
// helpers build the expected bytes and read data back as text, so a row can be checked in both
// directions. The host is shared global state and is reset before and after each test.
class RegistryTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    Host() = VariablesHost{};
  }
  void TearDown() override { Host() = VariablesHost{}; }
};

TEST_F(RegistryTextTest, PathsNameTheirRootAndSubkey) {
  struct Case {
    const wchar_t* path;
    DWORD error;
    HKEY root;
    const wchar_t* subkey;
  } cases[] = {
      {L"HKEY_LOCAL_MACHINE\\Software\\Vendor", 0, HKEY_LOCAL_MACHINE, L"Software\\Vendor"},
      {L"hkey_current_user\\Software", 0, HKEY_CURRENT_USER, L"Software"},
      {L"HKEY_CLASSES_ROOT\\.txt", 0, HKEY_CLASSES_ROOT, L".txt"},
      {L"HKEY_USERS\\.DEFAULT", 0, HKEY_USERS, L".DEFAULT"},
      {L"HKEY_ALL_USERS\\Software\\A\\B", 0, HKEY_LOCAL_MACHINE, L"Software\\A\\B"},
      {L"HKEY_CURRENT_USER", 0, HKEY_CURRENT_USER, L""},
      {L"HKEY_CURRENT_USER\\", 0, HKEY_CURRENT_USER, L""},
      {L"HKLM\\Software", ERROR_PATH_NOT_FOUND, nullptr, L""},
      {L"HKEY_LOCAL_MACHINEX\\Software", ERROR_PATH_NOT_FOUND, nullptr, L""},
      {L"", ERROR_PATH_NOT_FOUND, nullptr, L""},
  };
  for (const Case& c : cases) {
    HKEY root = nullptr;
    std::wstring subkey;
    EXPECT_EQ(ParseRegistryPath(c.path, &root, &subkey), c.error) << testing::PrintToString(std::wstring(c.path));
    // A rejected path is checked for its error only; the null root and empty subkey in those rows
    // just fill the columns.
    if (c.error) continue;
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(subkey, c.subkey);
  }
}

TEST_F(RegistryTextTest, AllUsersFollowsThePerUserMapping) {
  Host().allUsersIsCurrentUser = [] { return true; };
  HKEY root = nullptr;
  ASSERT_EQ(ParseRegistryPath(L"HKEY_ALL_USERS\\Software", &root, nullptr), 0u);
  EXPECT_EQ(root, HKEY_CURRENT_USER);
  Host().allUsersIsCurrentUser = [] { return false; };
  // The same path is parsed again after the mapping has changed, so the answer must be asked for
  // at each parse and not kept from the first. The subkey is not wanted here, and null is passed
  // for it.
  ASSERT_EQ(ParseRegistryPath(L"HKEY_ALL_USERS\\Software", &root, nullptr), 0u);
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
}

std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  for (int v : values) bytes.push_back(static_cast<BYTE>(v));
  return bytes;
}

// The view carries its own length, so embedded and final nulls reach the expected data, and no
// terminator is added.
std::vector<BYTE> Units(std::wstring_view text) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t));
}

// The end passed is one unit short of the zero-filled buffer's real end. The returned string stops
// at the first null, so a multi-string can only be compared whole because it reads back with 0x1F
// between its parts.
std::wstring TextOf(DWORD type, const std::vector<BYTE>& data, uint32_t flags = 0) {
  std::vector<wchar_t> buffer(4096);
  RegistryDataText(type, data.data(), static_cast<DWORD>(data.size()), flags, buffer.data(),
                   buffer.data() + buffer.size() - 1);
  return buffer.data();
}

// Numbers follow the C prefixes, so 010 is octal 8, and they read back in decimal. In a
// multi-string 0x1F stands for the null between strings, and two in a row keep an empty string.
// Binary digits may run together or be spaced, and reading ends at a foreign character: "1 2 3x4"
// gives 01 02 03. Literals are split after \x1F because the compiler would take a following b as
// one more hex digit.
TEST_F(RegistryTextTest, TextsBecomeDataOfTheirType) {
  struct Case {
    DWORD type;
    const wchar_t* text;
    std::vector<BYTE> data;
    const wchar_t* readBack;  // the text the data reads as
  } cases[] = {
      {REG_SZ, L"abc", Units(std::wstring_view(L"abc\0", 4)), L"abc"},
      {REG_EXPAND_SZ, L"%TEMP%\\x", Units(std::wstring_view(L"%TEMP%\\x\0", 9)), L"%TEMP%\\x"},
      {REG_DWORD, L"10", Bytes({10, 0, 0, 0}), L"10"},
      {REG_DWORD, L"0x10", Bytes({16, 0, 0, 0}), L"16"},
      {REG_DWORD, L"010", Bytes({8, 0, 0, 0}), L"8"},
      {REG_DWORD, L"4294967295", Bytes({255, 255, 255, 255}), L"4294967295"},
      {REG_DWORD_BIG_ENDIAN, L"258", Bytes({0, 0, 1, 2}), L"258"},
      {REG_QWORD, L"18446744073709551615", Bytes({255, 255, 255, 255, 255, 255, 255, 255}), L"18446744073709551615"},
      {REG_QWORD, L"4294967296", Bytes({0, 0, 0, 0, 1, 0, 0, 0}), L"4294967296"},
      {REG_MULTI_SZ, L"a\x1F" L"bc", Units(std::wstring_view(L"a\0bc\0\0", 6)), L"a\x1F" L"bc"},
      {REG_MULTI_SZ, L"a\x1F\x1F" L"b", Units(std::wstring_view(L"a\0\0b\0\0", 6)), L"a\x1F\x1F" L"b"},
      {REG_BINARY, L"01 AB ff", Bytes({1, 0xAB, 0xFF}), L"01 AB FF "},
      {REG_BINARY, L"01ABff", Bytes({1, 0xAB, 0xFF}), L"01 AB FF "},
      {REG_BINARY, L"1 2 3x4", Bytes({1, 2, 3}), L"01 02 03 "},
      {REG_BINARY, L"", {}, L""},
      {REG_NONE, L"7F", Bytes({0x7F}), L"7F "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)) + " type " + std::to_string(c.type));
    EXPECT_EQ(RegistryTextToData(c.type, c.text), c.data);
    // Reads the expected data, not the result of the conversion above, so each direction is judged
    // on its own.
    EXPECT_EQ(TextOf(c.type, c.data), c.readBack);
  }
}

TEST_F(RegistryTextTest, BinaryTextStopsAtItsLimitAndReadsBackUnchanged) {
  std::wstring text;
  // The text spells 3000 bytes, and the data must end at exactly the limit.
  for (int i = 0; i < 3000; ++i) text += L"A5 ";
  std::vector<BYTE> data = RegistryTextToData(REG_BINARY, text);
  EXPECT_EQ(data.size(), kBinaryTextLimit);
  std::vector<BYTE> small = Bytes({0, 1, 2, 0xFE});
  // The text in between is "00 01 02 FE ", so its trailing blank must not add a byte.
  EXPECT_EQ(RegistryTextToData(REG_BINARY, TextOf(REG_BINARY, small)), small);
}

TEST_F(RegistryTextTest, ExpandableStringsExpandOnlyWhenAsked) {
  SetEnvironmentVariableW(L"VEL_REG_TEXT", L"here");
  // 17 units: 14 for the name with its percent signs, 2 for \x and 1 for the null.
  std::vector<BYTE> data = Units(std::wstring_view(L"%VEL_REG_TEXT%\\x\0", 17));
  EXPECT_EQ(TextOf(REG_EXPAND_SZ, data), L"%VEL_REG_TEXT%\\x");
  EXPECT_EQ(TextOf(REG_EXPAND_SZ, data, kReadExpand), L"here\\x");
  // A string stored without its terminator.
  EXPECT_EQ(TextOf(REG_SZ, Units(L"abc")), L"abc");
}

// Codes 3 and 4 take out a match, ignoring case, and put the value at the front or the end; -1
// only takes it out. Codes 6 and -6 count up: 5 becomes 6, an empty or non-numeric text starts
// from the value (10 gives 11), and 4294967295 stays instead of wrapping. Codes -5 and 7 count
// down, -5 turning 1 into an empty text. Code -2 compares with case, so V stays when the value is
// v.
TEST_F(RegistryTextTest, NewTextsFollowTheActionCodes) {
  const std::wstring saved = L"before";
  struct Case {
    int32_t code;
    const wchar_t* current;
    const wchar_t* value;
    // Zero means no separator, and -1 then cuts the match out of the middle of the text: abXYcd
    // gives abcd.
    wchar_t separator;
    bool withSaved;
    // Kept apart from the result because an empty text can be a real outcome: -1 on the only entry
    // writes one, while code 1 on an existing value writes nothing.
    bool writes;
    const wchar_t* result;
  } cases[] = {
      {1, L"", L"v", 0, false, true, L"v"},
      {1, L"x", L"v", 0, false, false, L""},
      {2, L"", L"v", 0, false, false, L""},
      {2, L"x", L"v", 0, false, true, L"v"},
      {3, L"C:\\Tools;c:\\bin;C:\\Win", L"C:\\Bin", L';', false, true, L"C:\\Bin;C:\\Tools;C:\\Win"},
      {4, L"C:\\Tools;c:\\bin;C:\\Win", L"C:\\Bin", L';', false, true, L"C:\\Tools;C:\\Win;C:\\Bin"},
      {-1, L"C:\\Tools;c:\\bin;C:\\Win", L"C:\\Bin", L';', false, true, L"C:\\Tools;C:\\Win"},
      {-1, L"c:\\bin;C:\\Win", L"C:\\Bin", L';', false, true, L"C:\\Win"},
      {-1, L"c:\\bin", L"C:\\Bin", L';', false, true, L""},
      {-1, L"C:\\Binary;C:\\Bin", L"C:\\Bin", L';', false, true, L"C:\\Binary;C:\\Bin"},  // first match not whole
      {-1, L"abXYcd", L"xy", 0, false, true, L"abcd"},
      {3, L"C:\\Bin", L"C:\\Bin", L';', false, true, L"C:\\Bin;"},
      {4, L"", L"C:\\Bin", L';', false, true, L"C:\\Bin"},
      {5, L"x", L"v", 0, false, true, L"v"},
      {6, L"", L"10", 0, false, true, L"11"},
      {6, L"5", L"10", 0, false, true, L"6"},
      {-6, L"abc", L"3", 0, false, true, L"4"},
      {6, L"4294967295", L"1", 0, false, true, L"4294967295"},
      {-5, L"1", L"", 0, false, true, L""},
      {-5, L"5", L"", 0, false, true, L"4"},
      {7, L"2", L"", 0, false, true, L"1"},
      {-2, L"v", L"v", 0, false, true, L""},
      {-2, L"V", L"v", 0, false, false, L""},
      {-3, L"x", L"v", 0, false, true, L""},
      {-4, L"x", L"v", 0, true, true, L"before"},
      {-4, L"x", L"v", 0, false, true, L""},
      {0, L"x", L"v", 0, false, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " current " + testing::PrintToString(std::wstring(c.current)));
    // Starts as junk, so the rows that write nothing also prove that the result is cleared.
    std::wstring result = L"stale";
    EXPECT_EQ(ComputeNewValue(c.code, c.current, c.value, c.separator, c.withSaved ? &saved : nullptr, result),
              c.writes);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(RegistryTextTest, PatternsWithoutAKeyTakeTheFirstName) {
  // With no key there are no existing names to avoid, so %# starts at 1 and %? adds nothing.
  EXPECT_EQ(ChooseValueName(nullptr, L"Item%#"), L"Item1");
  EXPECT_EQ(ChooseValueName(nullptr, L"Item%?"), L"Item");
  EXPECT_EQ(ChooseValueName(nullptr, L"Item"), L"Item");
  EXPECT_FALSE(IsValueNamePattern(L"Item%"));
  EXPECT_FALSE(IsValueNamePattern(L"#"));
}

}  // namespace
}  // namespace vel
