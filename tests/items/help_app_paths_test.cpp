// Help files, App Paths entries and the registration tool's command lines
// under Wine: the values written and what the undo of each change puts back
// (an entry or value that was there before, or nothing), the help value of
// another folder that a removal leaves, App Paths per user, and the tool's
// arguments for every kind, the per-user classes and the install command.
#include <windows.h>

#include <string>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "items/app_path_registration.h"
#include "items/help_registration.h"
#include "items/registration_tools.h"
#include "items/self_registration.h"
#include "runtime/random.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr wchar_t kHelpKey[] = L"Software\\Microsoft\\Windows\\Help";

// The text of a value, "(none)" when absent, "(no key)" when the key is.
std::wstring Read(HKEY root, const std::wstring& key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return L"(no key)";
  wchar_t buffer[MAX_PATH] = {};
  DWORD bytes = sizeof(buffer);
  const LSTATUS status = RegQueryValueExW(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS ? std::wstring(buffer) : L"(none)";
}

void Write(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& data) {
  ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), name, REG_SZ, data.c_str(),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

class HelpAppPathsTest : public ItemsTest {
 protected:
  std::wstring fileName = L"VelTest" + std::to_wstring(RandomNext64()) + L".exe";
  std::wstring path = L"C:\\Program Files\\Vel Test\\" + fileName;
  void TearDown() override {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kAppPaths + fileName).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, (kAppPaths + fileName).c_str());
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str());
    ItemsTest::TearDown();
  }
};

TEST_F(HelpAppPathsTest, AnAppPathsEntryAndItsUndoPutBackWhatWasThere) {
  const std::wstring key = kAppPaths + fileName;
  // A new entry without Path text: only the default value; the undo removes it.
  AppPathChange change;
  ASSERT_TRUE(RegisterAppPath(db(), path, L"", change));
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, nullptr), path);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, L"Path"), L"(none)");
  UndoAppPathChange(change);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, nullptr), L"(no key)");

  // Over another product's entry: the undo writes its values back.
  Write(HKEY_LOCAL_MACHINE, key, nullptr, L"C:\\Other\\tool.exe");
  Write(HKEY_LOCAL_MACHINE, key, L"Path", L"C:\\Other");
  ASSERT_TRUE(RegisterAppPath(db(), path, L"C:\\Program Files\\Vel Test\\lib", change));
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, L"Path"), L"C:\\Program Files\\Vel Test\\lib");
  UndoAppPathChange(change);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, nullptr), L"C:\\Other\\tool.exe");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, L"Path"), L"C:\\Other");

  // Removal deletes the entry; a rolled-back removal writes it again.
  ASSERT_TRUE(UnregisterAppPath(db(), path, change));
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, nullptr), L"(no key)");
  EXPECT_EQ(Trace(0x74015).back(), Utf8(path));
  UndoAppPathChange(change);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, L"Path"), L"C:\\Other");
}

TEST_F(HelpAppPathsTest, APerUserProductWritesItsAppPathsForTheUser) {
  Record* product = Add(rec::inst::kTag);
  Set(*product, rec::inst::PerUserMask, 0x100u);
  db().product = product;
  AppPathChange change;
  ASSERT_TRUE(RegisterAppPath(db(), path, L"", change));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, kAppPaths + fileName, nullptr), path);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kAppPaths + fileName, nullptr), L"(no key)");
  ASSERT_TRUE(UnregisterAppPath(db(), path, change));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, kAppPaths + fileName, nullptr), L"(no key)");
  db().product = nullptr;
}

TEST_F(HelpAppPathsTest, AHelpValueOfAnotherFolderStaysAndUndoRestoresWhatWasDeleted) {
  // The undo takes away the Help key too when the install created it.
  const bool hadKey = Read(HKEY_LOCAL_MACHINE, kHelpKey, L"") != L"(no key)";
  HelpChange change;
  ASSERT_TRUE(RegisterHelpFile(path, true, change));
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str()), L"C:\\Program Files\\Vel Test");
  UndoHelpChange(path, change);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str()), hadKey ? L"(none)" : L"(no key)");

  Write(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str(), L"C:\\Another Product");
  EXPECT_TRUE(RegisterHelpFile(path, false, change));
  EXPECT_FALSE(change.changed);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str()), L"C:\\Another Product");

  Write(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str(), L"c:\\program files\\VEL TEST");
  EXPECT_TRUE(RegisterHelpFile(path, false, change));
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str()), L"(none)");
  UndoHelpChange(path, change);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kHelpKey, fileName.c_str()), L"c:\\program files\\VEL TEST");
}

TEST(RegistrationTool, ArgumentsFollowTheKindTheClassesAndTheInstallCommand) {
  const std::wstring command = L"A B";
  struct Case {
    bool perUser;
    const std::wstring* install;
    int32_t kind;
    bool registering;
    const wchar_t* expected;
  } cases[] = {
      {false, nullptr, 1, true, L"\"C:\\x\\a.dll\" /r"},
      {false, nullptr, 1, false, L"\"C:\\x\\a.dll\" /u"},
      {false, nullptr, 2, true, L"\"C:\\x\\a.dll\" /t"},
      {false, nullptr, 2, false, L"\"C:\\x\\a.dll\" /x"},
      {true, &command, 1, true, L"\"C:\\x\\a.dll\" /c /i:`A B` /r"},
      {false, &command, 0, true, L"\"C:\\x\\a.dll\" /i:`A B` "},
      {false, &command, 0, false, L"\"C:\\x\\a.dll\" /i:`A B` "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToolArguments(L"C:\\x\\a.dll", c.perUser, c.install, c.kind, c.registering), c.expected)
        << Utf8(c.expected);
}

std::wstring BesideTests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// The tool itself on the test COM DLL: per user its class and its install
// command go to the user's classes and leave the machine's alone; a command
// line it cannot read is refused with 87, a DLL that is not there with the
// loader's error, and nothing is written either way.
TEST(RegistrationTool, TheToolRegistersPerUserAndRefusesWhatItCannotRead) {
  const std::wstring tool = BesideTests(L"regX64.exe");
  const std::wstring dll = BesideTests(L"e2e_test_com_dll.dll");
  const std::wstring classKey = L"Software\\Classes\\CLSID\\{0E2E5E1F-7A3B-4C5D-9E8F-A1B2C3D4E5F6}";
  const std::wstring command = L"per user <x>";
  EXPECT_EQ(RunRegistrationProgram(tool, ToolArguments(dll, true, &command, 1, true), dll), 0u);
  EXPECT_EQ(Read(HKEY_CURRENT_USER, classKey + L"\\InprocServer32", nullptr), dll);
  EXPECT_EQ(Read(HKEY_CURRENT_USER, classKey, L"InstallCommand"), command);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, classKey, nullptr), L"(no key)");
  EXPECT_EQ(RunRegistrationProgram(tool, ToolArguments(dll, true, &command, 1, false), dll), 0u);
  EXPECT_EQ(Read(HKEY_CURRENT_USER, classKey, nullptr), L"(no key)");

  struct Case {
    std::wstring arguments;
    DWORD exitCode;
  } cases[] = {
      {L"/r", ERROR_INVALID_PARAMETER},
      {L"\"" + dll + L"\"", ERROR_INVALID_PARAMETER},
      {L"\"" + dll + L"\" /r /u", ERROR_INVALID_PARAMETER},
      {L"\"" + dll + L"\" /q", ERROR_INVALID_PARAMETER},
      {L"\"" + dll + L"\" /i:`open", ERROR_INVALID_PARAMETER},
      {L"\"" + BesideTests(L"no-such.dll") + L"\" /r", ERROR_MOD_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunRegistrationProgram(tool, c.arguments, dll), c.exitCode) << Utf8(c.arguments);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, classKey, nullptr), L"(no key)") << Utf8(c.arguments);
  }
}

}  // namespace
}  // namespace vel::testing
