// Environment variables under Wine: test-only variables (VELTEST_ and a random
// part) in the user's and the system's environment keys, each removed again.
#include "items/environment_variables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/items/ini_environment_fixture.h"

namespace vel::testing {
namespace {

// Runs the install action (a123) and the removal action (a124) on variable records against the
// real registry, and compares type and data before and after. A test takes a fresh name, plants a
// starting value if it needs one, executes the action and reads the value back. Every name handed
// out is remembered and deleted from both keys at the end, even when the test failed halfway.
// Announcements go to a counting hook instead of the system, so tests can also check when one is
// sent.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new IniEnvironmentEnvironment);

constexpr wchar_t kUserKey[] = L"Environment";
constexpr wchar_t kSystemKey[] = L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// A value as the registry holds it. The number is filled for REG_DWORD and the text for every
// other type; a missing key or value leaves exists false.
struct Stored {
  bool exists = false;
  DWORD type = 0;
  std::wstring text;
  DWORD number = 0;
};

Stored ReadStored(HKEY root, const wchar_t* subkey, const std::wstring& name) {
  Stored stored;
  HKEY key = nullptr;
  // The 64-bit view is named explicitly here and in the writing helpers, so that all of them use
  // the same view whatever the bitness of the test program.
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != 0) return stored;
  BYTE data[8192] = {};
  // Registry strings need not be stored with a terminator. The buffer is zeroed and the query may
  // fill all but its last two bytes, 8190 of 8192, so the text always ends inside it. A larger
  // value fails the query and is reported as not existing.
  DWORD size = sizeof(data) - sizeof(wchar_t);
  if (RegQueryValueExW(key, name.c_str(), nullptr, &stored.type, data, &size) == 0) {
    stored.exists = true;
    if (stored.type == REG_DWORD) {
      memcpy(&stored.number, data, sizeof(DWORD));
    } else {
      stored.text = reinterpret_cast<const wchar_t*>(data);
    }
  }
  RegCloseKey(key);
  return stored;
}

// Returns nothing because the ASSERT macros need a void function. A failed one ends only this
// helper and marks the test failed; the calling test runs on.
void WriteStored(HKEY root, const wchar_t* subkey, const std::wstring& name, DWORD type, const void* data,
                 DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr), 0);
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), 0);
  RegCloseKey(key);
}

void WriteString(HKEY root, const wchar_t* subkey, const std::wstring& name, DWORD type, const std::wstring& text) {
  // The size is in bytes and includes the terminator: "before" takes (6 + 1) * 2 = 14 bytes, and
  // an empty text still takes 2.
  WriteStored(root, subkey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// A missing key or value is passed over silently, because the teardown tries each name in both
// keys although a test normally writes only one of them.
void DeleteStored(HKEY root, const wchar_t* subkey, const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) != 0) return;
  RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

// Counts the announcements of the actions in place of the broadcast.
class BroadcastListener {
 public:
  BroadcastListener() {
    count_ = 0;
    // The hook is a lambda without captures, so it has no object to count in and the counter must
    // be static. Each new listener starts that shared counter again from 0.
    SetEnvironmentAnnounce([] { ++count_; });
  }
  // Clears the hook whichever listener set it. A listener local to a test therefore takes over
  // from the fixture's, and after it is gone nothing is counted any more; it should live to the
  // end of the test.
  ~BroadcastListener() { SetEnvironmentAnnounce(nullptr); }
  int Count() const { return count_; }

 private:
  static inline int count_ = 0;
};

class EnvironmentVariables : public IniEnvironmentTest {
 protected:
  void SetUp() override {
    IniEnvironmentTest::SetUp();
    listener_ = std::make_unique<BroadcastListener>();
  }
  void TearDown() override {
    listener_.reset();
    // Runs before the base teardown and covers names that were never written, for which the
    // deletion does nothing.
    for (const std::wstring& name : names_) {
      DeleteStored(HKEY_CURRENT_USER, kUserKey, name);
      DeleteStored(HKEY_LOCAL_MACHINE, kSystemKey, name);
    }
    IniEnvironmentTest::TearDown();
  }

  // The name is recorded before the caller can write it, which is what makes the cleanup complete.
  // Variables made under another name would stay in the registry.
  std::wstring NewName() {
    names_.push_back(UniqueName(L"VELTEST_"));
    return names_.back();
  }

  // The requested codes as the tests use them: 5 sets the value, 1 sets it only when absent, 4
  // appends to a list and 3 prepends. For removal, -3 deletes the variable, -1 takes out the
  // product's own list entry and -4 restores the earlier value. A separator of 0 is for variables
  // that are not lists.
  Record* AddVariable(const std::wstring& name, const std::wstring& value, int32_t requested, bool perUser,
                      int32_t removeAction = -3, wchar_t separator = 0) {
    Record* item = AddValue(rec::evar::kTag, name, value, requested, removeAction, separator);
    if (perUser) Set(*item, rec::sysx::SysFlags, sysvalue::kSysPerUser);
    return item;
  }
  // Changes the record in place, so a removal works on the same record the installation has
  // written its saved values to.
  void SetRequested(Record* item, int32_t requested) { ItemFields(*item).RequestedAction = requested; }

  std::vector<std::wstring> names_;
  std::unique_ptr<BroadcastListener> listener_;
};

struct WhereCase {
  bool perUser;
  HKEY root;
  const wchar_t* subkey;
  const char* keyPath;
};

TEST_F(EnvironmentVariables, EachKindIsSetReadBackAndRemovedWithoutATrace) {
  BroadcastListener listener;
  const WhereCase cases[] = {
      {true, HKEY_CURRENT_USER, kUserKey, "HKEY_CURRENT_USER\\Environment"},
      {false, HKEY_LOCAL_MACHINE, kSystemKey,
       "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"},
  };
  for (const WhereCase& c : cases) {
    std::wstring name = NewName();
    Record* item = AddVariable(name, L"%SystemRoot%\\vel", 5, c.perUser);
    // One listener spans both cases and each case announces twice, so the second starts at 2; only
    // differences can be compared.
    int before = listener.Count();
    ASSERT_EQ(Execute(*AddAction(rec::a123::kTag)), 0) << c.keyPath;
    Stored stored = ReadStored(c.root, c.subkey, name);
    EXPECT_TRUE(stored.exists) << c.keyPath;
    // The text must be stored unexpanded: with %SystemRoot% already replaced, the next comparison
    // would fail.
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_EXPAND_SZ)) << c.keyPath;
    EXPECT_EQ(stored.text, L"%SystemRoot%\\vel") << c.keyPath;
    EXPECT_EQ(listener.Count(), before + 1) << c.keyPath;
    EXPECT_EQ(Trace(0x74017).back(), Utf8(name) + "|%SystemRoot%\\vel");
    EXPECT_EQ(Trace(0x7401C).back(), std::string(c.keyPath) + "|" + Utf8(name) + "|%SystemRoot%\\vel");

    SetRequested(item, -3);
    ASSERT_EQ(Execute(*AddAction(rec::a124::kTag)), 0) << c.keyPath;
    EXPECT_FALSE(ReadStored(c.root, c.subkey, name).exists) << c.keyPath;
    EXPECT_EQ(listener.Count(), before + 2) << c.keyPath;
    EXPECT_EQ(Trace(0x7401D).back(), std::string(c.keyPath) + "|" + Utf8(name));
    // The record stays in the database for the next case. Requesting 0 keeps the next installation
    // from setting this variable again.
    SetRequested(item, 0);
  }
}

TEST_F(EnvironmentVariables, APerUserInstallationWritesToTheUserEvenWithTheFlagClear) {
  Record* product = AddInOrder(rec::inst::kTag);
  Set(*product, rec::inst::PerUserMask, 0x40u);
  db().product = product;
  std::wstring name = NewName();
  // The record itself asks for the system's key; only the product's mask can send it to the
  // user's.
  AddVariable(name, L"x", 5, false);
  ASSERT_EQ(Execute(*AddAction(rec::a123::kTag)), 0);
  EXPECT_TRUE(ReadStored(HKEY_CURRENT_USER, kUserKey, name).exists);
  EXPECT_FALSE(ReadStored(HKEY_LOCAL_MACHINE, kSystemKey, name).exists);
}

TEST_F(EnvironmentVariables, AppendingMovesTheFolderToTheEndAndRemovalKeepsWhatUsersAdded) {
  std::wstring name = NewName();
  WriteString(HKEY_CURRENT_USER, kUserKey, name, REG_EXPAND_SZ, L"C:\\Tools;c:\\bin;C:\\Win");
  // The planted list holds the folder as "c:\bin" in the middle. It is matched without regard to
  // case, taken out there and added at the end in the record's spelling, so it occurs once.
  Record* item = AddVariable(name, L"C:\\Bin", 4, true, -1, L';');
  ASSERT_EQ(Execute(*AddAction(rec::a123::kTag)), 0);
  EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, kUserKey, name).text, L"C:\\Tools;C:\\Win;C:\\Bin");

  // A user adds an entry; the removal takes out only the product's.
  WriteString(HKEY_CURRENT_USER, kUserKey, name, REG_EXPAND_SZ, L"C:\\Tools;C:\\Win;C:\\Bin;D:\\Mine");
  SetRequested(item, -1);
  ASSERT_EQ(Execute(*AddAction(rec::a124::kTag)), 0);
  EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, kUserKey, name).text, L"C:\\Tools;C:\\Win;D:\\Mine");
}

TEST_F(EnvironmentVariables, PrependingToAMissingListLeavesTheSeparator) {
  std::wstring name = NewName();
  AddVariable(name, L"C:\\Bin", 3, true, -1, L';');
  ASSERT_EQ(Execute(*AddAction(rec::a123::kTag)), 0);
  // The separator is written even though no old list follows it: "C:\Bin" plus ";" plus nothing.
  EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, kUserKey, name).text, L"C:\\Bin;");
}

TEST_F(EnvironmentVariables, NothingChangedSendsNoBroadcastButRollbackAlwaysDoes) {
  BroadcastListener listener;
  std::wstring name = NewName();
  WriteString(HKEY_CURRENT_USER, kUserKey, name, REG_SZ, L"present");
  AddVariable(name, L"other", 1, true);  // set only when absent
  Record* install = AddAction(rec::a123::kTag);
  ASSERT_EQ(Execute(*install), 0);
  EXPECT_EQ(listener.Count(), 0);
  EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, kUserKey, name).text, L"present");
  // The installation changed nothing, yet undoing it still announces once.
  Rollback(*install);
  EXPECT_EQ(listener.Count(), 1);
}

TEST_F(EnvironmentVariables, RestoringAVariableThatWasRegSzWritesItBackAsRegSz) {
  std::wstring name = NewName();
  WriteString(HKEY_CURRENT_USER, kUserKey, name, REG_SZ, L"original");
  Record* item = AddVariable(name, L"mine", 5, true, -4);
  ASSERT_EQ(Execute(*AddAction(rec::a123::kTag)), 0);
  Stored installed = ReadStored(HKEY_CURRENT_USER, kUserKey, name);
  EXPECT_EQ(installed.type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(installed.text, L"mine");
  // The installation saves the old text and its type in the record. The type is needed because
  // installing turned the value into REG_EXPAND_SZ, and the text alone could not tell the removal
  // to go back to REG_SZ.
  EXPECT_EQ(Get(*item, rec::sysx::PreInstallValue), L"original");
  EXPECT_EQ(Get(*item, rec::evar::PreInstallType), static_cast<uint32_t>(REG_SZ));

  SetRequested(item, -4);
  ASSERT_EQ(Execute(*AddAction(rec::a124::kTag)), 0);
  Stored restored = ReadStored(HKEY_CURRENT_USER, kUserKey, name);
  EXPECT_EQ(restored.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(restored.text, L"original");
}

TEST_F(EnvironmentVariables, RollbackAfterALaterFailureRestoresEveryVariableExactly) {
  BroadcastListener listener;
  // Four starting states that must be told apart when undone: a text, no value at all, a value
  // that exists but is empty, and a number.
  std::wstring replaced = NewName(), added = NewName(), empty = NewName(), number = NewName();
  WriteString(HKEY_CURRENT_USER, kUserKey, replaced, REG_SZ, L"before");
  WriteString(HKEY_LOCAL_MACHINE, kSystemKey, empty, REG_SZ, L"");
  DWORD five = 5;
  WriteStored(HKEY_CURRENT_USER, kUserKey, number, REG_DWORD, &five, sizeof(five));
  AddVariable(replaced, L"after", 5, true);
  AddVariable(added, L"after", 5, true);
  AddVariable(empty, L"after", 5, false);
  AddVariable(number, L"after", 5, true);
  Record* install = AddAction(rec::a123::kTag);
  ASSERT_EQ(Execute(*install), 0);
  // Four variables were written but one announcement was sent: it belongs to the action, not to
  // the variable.
  EXPECT_EQ(listener.Count(), 1);
  EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, kUserKey, added).text, L"after");
  EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, kUserKey, number).text, L"after");

  // A later action fails: the run rolls this one back.
  Rollback(*install);
  Stored r = ReadStored(HKEY_CURRENT_USER, kUserKey, replaced);
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(r.text, L"before");
  EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, kUserKey, added).exists);
  Stored e = ReadStored(HKEY_LOCAL_MACHINE, kSystemKey, empty);
  EXPECT_TRUE(e.exists);
  EXPECT_EQ(e.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(e.text, L"");
  Stored n = ReadStored(HKEY_CURRENT_USER, kUserKey, number);
  EXPECT_EQ(n.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(n.number, 5u);
  EXPECT_EQ(listener.Count(), 2);
  // The variable installed first is the last one traced, so the rollback goes through the records
  // in reverse order.
  EXPECT_EQ(Trace(0x74017).back(), Utf8(replaced) + "|before");
}

TEST_F(EnvironmentVariables, AFailedWriteStopsTheVisitWithoutBroadcastAndRollsBack) {
  BroadcastListener listener;
  std::wstring replaced = NewName(), failing = NewName();
  WriteString(HKEY_CURRENT_USER, kUserKey, replaced, REG_SZ, L"before");
  // Added before the failing one, so it is already written when the visit stops and gives the
  // rollback something to restore.
  AddVariable(replaced, L"after", 5, true);
  // Values of the environment key cannot have names this long.
  AddVariable(failing + std::wstring(16384, L'X'), L"after", 5, true);
  Record* install = AddAction(rec::a123::kTag);
  ASSERT_EQ(Execute(*install), -3);
  EXPECT_EQ(failures, std::vector<uint32_t>{0x20});
  EXPECT_EQ(listener.Count(), 0);  // a stopped visit is not announced
  EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, kUserKey, replaced).text, L"after");
  EXPECT_EQ(Trace(0x7C011).size(), 1u);
  Rollback(*install);
  Stored r = ReadStored(HKEY_CURRENT_USER, kUserKey, replaced);
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(r.text, L"before");
  // The failed run announced nothing, so this one comes from the rollback.
  EXPECT_EQ(listener.Count(), 1);
}

TEST_F(EnvironmentVariables, KeepMarkedItemsAreSkippedAndCancelStopsFirst) {
  std::wstring name = NewName();
  Record* item = AddVariable(name, L"x", 5, true);
  Set(*item, rec::insi::ItemFlags, 1u);
  keepMarked = 1;
  ASSERT_EQ(Execute(*AddAction(rec::a123::kTag)), 0);
  EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, kUserKey, name).exists);
  keepMarked = 0;
  // With keepMarked back at 0 the item would now be installed; the missing variable below is due
  // to the cancelled status alone.
  installStatus = -1;
  EXPECT_EQ(Execute(*AddAction(rec::a123::kTag)), -4);
  EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, kUserKey, name).exists);
}

}  // namespace
}  // namespace vel::testing
