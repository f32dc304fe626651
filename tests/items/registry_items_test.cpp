// Registry keys and values under Wine: installed, read back with the
// registry functions, removed without a trace, rolled back after a failure
// with the earlier type and data restored, the views, the per-user classes
// root and the run entries. Every key lives below a fresh
// HKEY_CURRENT_USER\Software\VelSetupTests\<random> (HKEY_LOCAL_MACHINE for
// the view cases, whose 32-bit view is apart there) and is deleted again.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/registry_items.h"
#include "items/registry_keys.h"
#include "items/registry_run_entry.h"
#include "items/registry_values.h"
#include "items/rollback_journal.h"
#include "runtime/format.h"
#include "runtime/random.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {
namespace {

// Runs during static initialization, so the environment is registered before the test runner
// starts. GoogleTest owns the object from then on and deletes it, which is why no delete matches
// this new.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

// A snapshot of one registry value. A default-constructed one stands for a missing value, and the
// defaulted comparison covers existence, type and every byte, so one EXPECT_EQ catches right data
// stored under a wrong type.
struct Stored {
  bool exists = false;
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const Stored&) const = default;
};

// Gives the bytes of the text as it lies in memory, without a terminator. With two-byte wide
// characters on Windows, "ab" becomes 61 00 62 00.
std::vector<BYTE> Units(std::wstring_view text) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t));
}

// Adds one wide terminator as two zero bytes, so "x" becomes 78 00 00 00. For a multi-string the
// caller passes the terminators of the single strings inside the view, and the one added here
// closes the list.
std::vector<BYTE> Sz(std::wstring_view text) {
  std::vector<BYTE> data = Units(text);
  data.insert(data.end(), 2, 0);
  return data;
}

// Copies the value in the machine's own byte order. On little-endian Windows 0x12345678 becomes 78
// 56 34 12, which is how REG_DWORD and REG_QWORD data are stored; big-endian data has to be
// written out by hand.
template <class T>
std::vector<BYTE> Number(T value) {
  std::vector<BYTE> data(sizeof(T));
  memcpy(data.data(), &value, sizeof(T));
  return data;
}

// Gives each test a random base key, helpers that build key, value and action records, and raw
// registry access that bypasses the code under test. Expected results are read through the raw
// access, so an error in the setup's own reading cannot hide one in its writing.
class RegistryItemsTest : public ItemsTest {
 protected:
  // The base fixture comes first because Add and Bind rely on its state. A failed assertion here
  // makes GoogleTest skip the test body, but TearDown still runs.
  void SetUp() override {
    ItemsTest::SetUp();
    BindItemActions();
    ASSERT_EQ(RegisterRegistryItems(), 0u);
    for (const ActionBinding& binding : RegistryActionBindings()) {
      // A fresh record of each tag must already resolve to the table that the registration
      // promised, before the fixture binds the tag itself.
      ASSERT_EQ(HandlersOf(*Add(binding.tag)), binding.table);
      Bind(binding.tag, binding.table);  // unbound again at the end
    }
    // Sixteen random hex digits keep parallel runs, and leftovers of a run that was killed, out of
    // each other's way.
    sub_ = FormatText(L"Software\\VelSetupTests\\%016I64X", RandomNext64());
    base_ = L"HKEY_CURRENT_USER\\" + sub_;
  }
  // Runs after a failed assertion too, so it assumes nothing about how far the test came: results
  // of the deletions are ignored, and a key that was never created does no harm.
  void TearDown() override {
    // A null key ends any redirection of the classes root in this process. It has to come before
    // the deletions, so that nothing after this point works on a redirected root.
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, sub_.c_str());
    for (const std::wstring& sub : machineKeys_) {
      // A test may have created its key in either registry view or in both, so each view is opened
      // and emptied separately.
      for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_ALL_ACCESS | view, &key) == 0) {
          // With no subkey name this empties the key but leaves the key itself, hence the separate
          // RegDeleteKeyExW below, which needs the same view flag to hit the same key.
          RegDeleteTreeW(key, nullptr);
          RegCloseKey(key);
          RegDeleteKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), view, 0);
        }
      }
    }
    // RegDeleteKeyW refuses a key that still has subkeys, so the common parent goes with the last
    // run that uses it and stays while another is active.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VelSetupTests");
    // The classes root merges the user's and the machine's branch, so a name is cleared from both,
    // wherever the test made it land.
    for (const std::wstring& name : classKeys_) {
      RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + name).c_str());
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + name).c_str());
    }
    SetItemRuntimeFactory(rec::regv::kTag, nullptr);
    ItemsTest::TearDown();
  }

  // The test's own key below HKEY_LOCAL_MACHINE\Software (removed at the end).
  std::wstring MachineKey() {
    std::wstring sub = FormatText(L"Software\\VelSetupTests%016I64X", RandomNext64());
    machineKeys_.push_back(sub);
    return sub;
  }

  // Builds a key record and appends it to the database's key list, which is what gets the key
  // itself installed or removed. Tests that call Add directly leave that step out, and such a key
  // is reached only through its values. An empty path addresses the base key.
  Record* Key(const std::wstring& below, int32_t requested = 1, int32_t view = kRegView64) {
    Record* key = Add(rec::regk::kTag);
    Set(*key, rec::regk::KeyPath, below.empty() ? base_ : base_ + L"\\" + below);
    Set(*key, rec::regk::RegistryView, view);
    ItemFields(*key).RequestedAction = requested;
    db().registryKeys.Append(key);
    return key;
  }
  // Ties the value to its key by the key's id, so it also works with a key record that is not in
  // the key list. Name and text go into the default text of their fields and may hold symbol
  // references or numbering patterns.
  Record* Value(Record& key, const std::wstring& name, const std::wstring& text, DWORD type, int32_t requested = 5,
                int32_t removeAction = 0) {
    Record* value = Add(rec::regv::kTag);
    Set(*value, rec::regv::KeyRef, key.id);
    Set(*value, rec::regv::ValueType, type);
    Mutable(*value, rec::sysx::ItemName).defaultText = name;
    Mutable(*value, rec::sysx::ValueText).defaultText = text;
    Set(*value, rec::insi::RemoveAction, removeAction);
    RegistryValueFields(*value).RequestedAction = requested;
    return value;
  }
  // The parameter type accepts exactly four letters and the terminator, so a literal of another
  // length does not compile. Each call makes a new record, because the items changed by a run are
  // looked up through its action record.
  Record* Action(const char (&tag)[5]) {
    Record* action = Add(MakeTag(tag));
    Set(*action, rec::a000::Name, std::wstring(tag, tag + 4));
    return action;
  }
  static void Request(Record& item, int32_t requested) { ItemFields(item).RequestedAction = requested; }

  // Raw access below the test key.
  std::wstring Sub(const std::wstring& below) const { return below.empty() ? sub_ : sub_ + L"\\" + below; }
  // Creates the key with any missing parents, or opens the one that exists, then writes the value.
  // An assertion that fails here leaves this helper but not the calling test.
  void Put(const std::wstring& below, const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Sub(below).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              0);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), 0);
    RegCloseKey(key);
  }
  // Reads straight from the given root, with an optional view flag. A missing key and a missing
  // value both give the default Stored, so tests that need to tell them apart also use KeyExists.
  static Stored ReadIn(HKEY root, const std::wstring& sub, const wchar_t* name, REGSAM view = 0) {
    Stored stored;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ | view, &key) != 0) return stored;
    DWORD size = 0;
    // The first query passes no buffer and just yields the size; the second fetches the data into
    // a buffer of that size. The last resize takes over the length that the second query reported.
    if (RegQueryValueExW(key, name, nullptr, &stored.type, nullptr, &size) == 0) {
      stored.exists = true;
      stored.data.resize(size);
      RegQueryValueExW(key, name, nullptr, &stored.type, stored.data.data(), &size);
      stored.data.resize(size);
    }
    RegCloseKey(key);
    return stored;
  }
  Stored Read(const std::wstring& below, const wchar_t* name) const { return ReadIn(HKEY_CURRENT_USER, Sub(below), name); }
  bool KeyExists(const std::wstring& below) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Sub(below).c_str(), 0, KEY_READ, &key) != 0) return false;
    RegCloseKey(key);
    return true;
  }

  // The trace log that the fixture captures (its file in the temporary folder).
  static std::string WholeLog() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"vel_items_test_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The same base key in two spellings: sub_ without a root for the Windows functions, base_ with
  // the root's name for the paths in records.
  std::wstring sub_;
  std::wstring base_;
  std::vector<std::wstring> machineKeys_;
  std::vector<std::wstring> classKeys_;  // below Software\Classes of the user and the machine
};

// Takes one value of each supported type through installation, a second installation and removal.
// The empty name stands for the key's default value, and the child key shows that keys below one
// another are handled in a workable order.
TEST_F(RegistryItemsTest, EveryKindIsInstalledReadBackAndRemovedWithoutATrace) {
  Record* key = Key(L"App", 1);
  Record* child = Key(L"App\\Child", 1);
  // Text is what the record holds, data the bytes expected in the registry. The big-endian number
  // 1 must end up as 00 00 00 01, and the 1F character in the multi-string text must become the
  // terminator between its two strings.
  struct Kind {
    const wchar_t* name;
    DWORD type;
    const wchar_t* text;
    std::vector<BYTE> data;
  } kinds[] = {
      {L"Sz", REG_SZ, L"text", Sz(L"text")},
      {L"", REG_SZ, L"default", Sz(L"default")},
      {L"Expand", REG_EXPAND_SZ, L"%SystemRoot%\\x", Sz(L"%SystemRoot%\\x")},
      {L"Binary", REG_BINARY, L"00 7f FE", {0x00, 0x7F, 0xFE}},
      {L"Dword", REG_DWORD, L"0x12345678", Number<uint32_t>(0x12345678)},
      {L"BigEndian", REG_DWORD_BIG_ENDIAN, L"1", {0, 0, 0, 1}},
      {L"Multi", REG_MULTI_SZ, L"one\x1Ftwo", Sz(std::wstring_view(L"one\0two\0", 8))},
      {L"Qword", REG_QWORD, L"81985529216486895", Number<uint64_t>(0x0123456789ABCDEFull)},
  };
  for (const Kind& kind : kinds) Value(*key, kind.name, kind.text, kind.type);
  Record* inChild = Value(*child, L"Deep", L"1", REG_DWORD);

  Record* install = Action("a119");
  ASSERT_EQ(ExecuteInstallRegistry(*install, db(), nullptr), kActionDone);
  EXPECT_EQ(InstallStateOf(*key), kItemInstalledNew);
  EXPECT_EQ(Get(*key, rec::regk::ResolvedView), kReportedView64);
  for (const Kind& kind : kinds) {
    EXPECT_EQ(Read(L"App", kind.name), (Stored{true, kind.type, kind.data})) << Utf8(kind.name);
  }
  EXPECT_EQ(Read(L"App\\Child", L"Deep"), (Stored{true, REG_DWORD, Number<uint32_t>(1)}));
  EXPECT_EQ(InstallStateOf(*inChild), kItemInstalledNew);
  // Here that is 8 kinds, 1 value in the child key and 2 keys, 11 items in all.
  EXPECT_EQ(ChangedItems(*install).Count(), std::size(kinds) + 1 + 2);  // the values and the two keys it created
  EXPECT_EQ(Trace(0x74028).size(), 2u);

  // A second installation finds everything in place.
  Record* again = Action("a119");
  ASSERT_EQ(ExecuteInstallRegistry(*again, db(), nullptr), kActionDone);
  // On the second run the states differ by item type: a key that exists is reported as kept, while
  // a value is written again and counts as replaced.
  EXPECT_EQ(InstallStateOf(*key), kItemKeptExisting);
  EXPECT_EQ(InstallStateOf(*inChild), kItemInstalledReplaced);

  // Removal: the values deleted, then the keys from the last to the first.
  ForEachRecord(db(), rec::regv::kTag, [](Record& value) {
    // All nine value records must get the request; returning true lets the walk go on to the next
    // one.
    Request(value, -3);
    return true;
  });
  // Code -1 takes a key only when it is empty. The order of removal therefore matters: App can go
  // only after its values and App\Child are gone.
  Request(*key, -1);
  Request(*child, -1);
  Record* remove = Action("a120");
  ASSERT_EQ(ExecuteRemoveRegistry(*remove, db(), nullptr), kActionDone);
  EXPECT_FALSE(KeyExists(L"App"));
  EXPECT_EQ(InstallStateOf(*key), kItemNotInstalled);
  EXPECT_EQ(InstallStateOf(*child), kItemNotInstalled);
  EXPECT_EQ(Trace(0x74027).size(), 2u);
  EXPECT_EQ(Trace(0x7401D).size(), std::size(kinds) + 1);
  EXPECT_TRUE(failures.empty());
}

// Overwrites values of several types and sizes, then fails on purpose and rolls back. Most
// replacements also change the type, so a rollback that restored the bytes but not the type would
// be noticed.
TEST_F(RegistryItemsTest, RollbackAfterAFailureRestoresTypeAndDataOfWhatWasThere) {
  // Before the run: another product's value, our earlier DWORD, a string
  // with references, a long binary value and a long string.
  std::vector<BYTE> longBinary(3000);
  // The cast wraps at 256, so index 37 gives 259 and is stored as 3. A varying pattern shows a cut
  // or shifted restore that equal bytes would hide.
  for (size_t i = 0; i < longBinary.size(); ++i) longBinary[i] = static_cast<BYTE>(i * 7);
  std::wstring longText(6000, L'x');
  Put(L"Shared", L"OtherProduct", REG_SZ, Sz(L"keep me"));
  Put(L"Shared", L"Counter", REG_DWORD, Number<uint32_t>(41));
  Put(L"Shared", L"Path", REG_EXPAND_SZ, Sz(L"%TEMP%\\old"));
  Put(L"Shared", L"Blob", REG_BINARY, longBinary);
  Put(L"Shared", L"Long", REG_SZ, Sz(longText));
  std::vector<BYTE> huge(100000);
  // A period of 251 does not line up with power-of-two block sizes, so blocks restored in the
  // wrong place or twice would show as a difference.
  for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<BYTE>(i % 251);
  Put(L"Shared", L"Huge", 0x1234, huge);  // beyond what a text shows, of a type the setup does not know
  // The snapshots are taken before any record is installed and through the same reader as the
  // later checks, so they hold the type and bytes as the registry returned them.
  const Stored other = Read(L"Shared", L"OtherProduct"), counter = Read(L"Shared", L"Counter"),
               path = Read(L"Shared", L"Path"), blob = Read(L"Shared", L"Blob"), longValue = Read(L"Shared", L"Long"),
               hugeValue = Read(L"Shared", L"Huge");

  Record* shared = Key(L"Shared");
  Record* fresh = Key(L"Fresh");
  Value(*shared, L"Counter", L"some text", REG_SZ);
  Value(*shared, L"Path", L"C:\\new", REG_SZ);
  Value(*shared, L"Blob", L"01 02", REG_BINARY);
  Value(*shared, L"Long", L"short", REG_SZ);
  Value(*shared, L"Huge", L"01", REG_BINARY);
  Value(*shared, L"New", L"7", REG_QWORD);
  Value(*fresh, L"Created", L"x", REG_SZ);
  // The failure: a value whose key cannot be created.
  Record* broken = Add(rec::regk::kTag);
  // The path starts with no known root name. The record is not in the key list either, so the
  // failure comes from writing its value and not from installing a key.
  Set(*broken, rec::regk::KeyPath, std::wstring(L"HKEY_NOWHERE\\x"));
  Set(*broken, rec::regk::RegistryView, kRegView64);
  Value(*broken, L"Fails", L"x", REG_SZ);

  Record* install = Action("a119");
  int32_t result = ExecuteInstallRegistry(*install, db(), nullptr);
  // The action goes into the journal although it failed. The values it wrote before the fault are
  // undone through that entry, so leaving out failed actions would leave half an installation
  // behind.
  JournalAppend(journal, db(), *install, nullptr, result);
  ASSERT_EQ(result, kActionFault);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, kFailureClassRegistry);
  EXPECT_EQ(Trace(0x7C010).size(), 1u);

  // Afterwards replaced values must match their snapshots, values that were new must be gone, the
  // key made by the run must have vanished, and the one that existed must stay.
  RollbackAll(journal);
  EXPECT_EQ(Read(L"Shared", L"OtherProduct"), other);
  EXPECT_EQ(Read(L"Shared", L"Counter"), counter);
  EXPECT_EQ(Read(L"Shared", L"Path"), path);
  EXPECT_EQ(Read(L"Shared", L"Blob"), blob);
  EXPECT_EQ(Read(L"Shared", L"Long"), longValue);
  EXPECT_EQ(Read(L"Shared", L"Huge"), hugeValue);
  EXPECT_FALSE(Read(L"Shared", L"New").exists);
  EXPECT_FALSE(Read(L"Fresh", L"Created").exists);
  EXPECT_FALSE(KeyExists(L"Fresh"));  // created by the run and empty again
  EXPECT_TRUE(KeyExists(L"Shared"));
}

// The keys a failed run created go with the rollback, parents it made
// included, whether a key record or a value's write made them; a key that
// existed, or that gained a value from someone else meanwhile, stays.
TEST_F(RegistryItemsTest, RollbackRemovesTheKeysTheRunCreated) {
  Put(L"Existing", L"Theirs", REG_SZ, Sz(L"keep"));
  // Three levels are missing here, but only the deepest has a record. Checking later that Vendor
  // is gone covers all three, since a key cannot outlive its parent.
  Record* deep = Key(L"Vendor\\Product\\Settings");
  Value(*deep, L"Level", L"3", REG_DWORD);
  Record* byValue = Add(rec::regk::kTag);  // no key record installs it: only the value's write
  Set(*byValue, rec::regk::KeyPath, base_ + L"\\Written\\Below");
  Set(*byValue, rec::regk::RegistryView, kRegView64);
  Value(*byValue, L"Made", L"x", REG_SZ);
  // Only the last level is new. The rollback must stop at Existing, which was there before and
  // holds a value of its own.
  Record* existing = Key(L"Existing\\Mine");
  Value(*existing, L"Name", L"x", REG_SZ);
  Record* shared = Key(L"Joined");
  Value(*shared, L"Ours", L"x", REG_SZ);

  Record* install = Action("a119");
  ASSERT_EQ(ExecuteInstallRegistry(*install, db(), nullptr), kActionDone);
  ASSERT_TRUE(KeyExists(L"Vendor\\Product\\Settings"));
  ASSERT_TRUE(KeyExists(L"Written\\Below"));
  // Written between installation and rollback, so Joined is no longer empty when its own value is
  // taken back. Though the run created the key, deleting it now would destroy data that is not the
  // setup's.
  Put(L"Joined", L"Theirs", REG_SZ, Sz(L"another program's"));
  JournalAppend(journal, db(), *install, nullptr, kActionDone);
  RollbackAll(journal);
  EXPECT_FALSE(KeyExists(L"Vendor"));
  EXPECT_FALSE(KeyExists(L"Written"));
  EXPECT_FALSE(KeyExists(L"Existing\\Mine"));
  EXPECT_EQ(Read(L"Existing", L"Theirs"), (Stored{true, REG_SZ, Sz(L"keep")}));
  EXPECT_FALSE(Read(L"Joined", L"Ours").exists);
  EXPECT_TRUE(Read(L"Joined", L"Theirs").exists);
  EXPECT_TRUE(KeyExists(L""));  // the test's own base key stays
}

// The registry must receive the real text while the log shows a placeholder. Both directions are
// covered: writing the hidden value, and rolling back over an earlier value of the same name.
TEST_F(RegistryItemsTest, AHiddenValueNeverReachesTheTraceLog) {
  Record* secret = Symbol(L"Secret", L"s3cr3t-Token");
  SetSymbolHidden(*secret, true);
  Record* key = Key(L"Hidden");
  Value(*key, L"Token", L"<Secret>", REG_SZ);
  Value(*key, L"Plain", L"visible", REG_SZ);
  Record* install = Action("a119");
  ASSERT_EQ(ExecuteInstallRegistry(*install, db(), nullptr), kActionDone);
  EXPECT_EQ(Read(L"Hidden", L"Token"), (Stored{true, REG_SZ, Sz(L"s3cr3t-Token")}));
  // Calls the rollback of this one action directly instead of going through the journal. The value
  // did not exist before, so undoing it means deleting it.
  RollbackRegistry(*install, db(), nullptr);
  EXPECT_FALSE(Read(L"Hidden", L"Token").exists);

  // In the second round an old value is in place, so the rollback has to keep and restore text
  // that the log must not show either.
  Put(L"Hidden", L"Token", REG_SZ, Sz(L"old-s3cr3t"));
  Record* again = Action("a119");
  ASSERT_EQ(ExecuteInstallRegistry(*again, db(), nullptr), kActionDone);
  RollbackRegistry(*again, db(), nullptr);
  EXPECT_EQ(Read(L"Hidden", L"Token"), (Stored{true, REG_SZ, Sz(L"old-s3cr3t")}));

  std::vector<std::string> written = Trace(0x7401C);
  // An entry reads key path, value name and text, separated by bars. The plain value in the same
  // key proves that texts are normally logged and that the placeholder comes from the hidden
  // symbol.
  EXPECT_NE(std::find(written.begin(), written.end(), Utf8(base_) + "\\Hidden|Token|*HIDDEN*"), written.end());
  EXPECT_NE(std::find(written.begin(), written.end(), Utf8(base_) + "\\Hidden|Plain|visible"), written.end());
  // The searched piece occurs both in the symbol's text and in the old value, so this one check
  // covers both rounds.
  EXPECT_EQ(WholeLog().find("s3cr3t"), std::string::npos);
}

// Runs the same records under different run settings: cancelled, then with marked items kept and
// failures tolerated, then with marked items installed as well.
TEST_F(RegistryItemsTest, MarkedItemsUnderKeepCancelledRunsAndFailuresThatDoNotStop) {
  Record* key = Key(L"Rules");
  Record* marked = Value(*key, L"Marked", L"x", REG_SZ);
  Set(*marked, rec::insi::ItemFlags, kItemKeepMarked);
  Record* plain = Value(*key, L"Plain", L"y", REG_SZ);
  Record* broken = Add(rec::regk::kTag);
  Set(*broken, rec::regk::KeyPath, std::wstring(L"HKEY_NOWHERE\\x"));
  Record* fails = Value(*broken, L"Fails", L"x", REG_SZ);

  // The action has to notice the cancelled status before it touches the registry, which is why not
  // even the key may exist afterwards. The status is set back for the runs that follow.
  installStatus = -2;  // the run was cancelled
  EXPECT_EQ(ExecuteInstallRegistry(*Action("a119"), db(), nullptr), kActionCancelled);
  EXPECT_FALSE(KeyExists(L"Rules"));
  installStatus = 1;

  keepMarked = 1;
  // With this off, an unwritable value is still recorded as a failure and gets the failed state,
  // but the action ends as done and the other values are written. In the rollback test the same
  // kind of failure ends the action with a fault.
  failuresStop = false;
  Record* install = Action("a119");
  ASSERT_EQ(ExecuteInstallRegistry(*install, db(), nullptr), kActionDone);
  EXPECT_FALSE(Read(L"Rules", L"Marked").exists);
  EXPECT_TRUE(Read(L"Rules", L"Plain").exists);
  EXPECT_EQ(InstallStateOf(*fails), kItemFailed);
  EXPECT_EQ(InstallStateOf(*plain), kItemInstalledNew);
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(Trace(0x7C010), std::vector<std::string>{"HKEY_NOWHERE\\x|0|3"});

  // The marked value is now written. The broken one fails again, but failuresStop is still false,
  // so the action still ends as done.
  keepMarked = 0;
  ASSERT_EQ(ExecuteInstallRegistry(*Action("a119"), db(), nullptr), kActionDone);
  EXPECT_TRUE(Read(L"Rules", L"Marked").exists);
}

// Item1 and Item2 are taken, so the pattern ending in %# moves on to Item3, while the one ending
// in %? may use the bare name Item, which is free.
TEST_F(RegistryItemsTest, NumberedNamesPickTheFirstFreeOneAndKeepIt) {
  Put(L"Names", L"Item1", REG_SZ, Sz(L"a"));
  Put(L"Names", L"Item2", REG_SZ, Sz(L"b"));
  Record* key = Key(L"Names");
  Record* numbered = Value(*key, L"Item%#", L"c", REG_SZ, 1);
  Record* plain = Value(*key, L"Item%?", L"d", REG_SZ, 1);
  ASSERT_EQ(ExecuteInstallRegistry(*Action("a119"), db(), nullptr), kActionDone);
  // The chosen name replaces the pattern in the record, so later steps that read the record, such
  // as a removal, find the value under the name it really got.
  std::wstring first = Get(*numbered, rec::sysx::ItemName).defaultText;
  std::wstring second = Get(*plain, rec::sysx::ItemName).defaultText;
  // The record walk decides which comes first; each takes a free name.
  EXPECT_TRUE((first == L"Item3" && second == L"Item") || (first == L"Item4" && second == L"Item")) << Utf8(first);
  EXPECT_EQ(Read(L"Names", first.c_str()), (Stored{true, REG_SZ, Sz(L"c")}));
  EXPECT_EQ(Read(L"Names", L"Item"), (Stored{true, REG_SZ, Sz(L"d")}));
  EXPECT_TRUE(Get(*numbered, rec::sysx::SysFlags) & kSysLocalized);
}

// The value found before the first installation is saved in the value record and brought back by
// removal code -4. This is separate from the rollback, which undoes a single run.
TEST_F(RegistryItemsTest, UninstallRestoresTheValueFoundBeforeTheFirstInstallation) {
  Put(L"Restore", L"Mode", REG_DWORD, Number<uint32_t>(3));
  Record* key = Key(L"Restore", 1);
  Record* value = Value(*key, L"Mode", L"9", REG_SZ, 5, -4);
  Record* absent = Value(*key, L"Added", L"1", REG_SZ, 5, -4);
  ASSERT_EQ(ExecuteInstallRegistry(*Action("a119"), db(), nullptr), kActionDone);
  EXPECT_EQ(Read(L"Restore", L"Mode"), (Stored{true, REG_SZ, Sz(L"9")}));
  // The old data is kept as text with its type beside it. Both are needed: the text 3 alone could
  // not tell the number from a string, and the removal must bring back a DWORD.
  EXPECT_EQ(Get(*value, rec::sysx::PreInstallValue), L"3");
  EXPECT_EQ(Get(*value, rec::regv::PreInstallType), static_cast<uint32_t>(REG_DWORD));
  EXPECT_TRUE(Get(*value, rec::sysx::SysFlags) & kSysPreInstallSaved);

  Request(*value, -4);
  // Nothing existed under this name before, so with the same code there is nothing to restore and
  // the value is simply deleted.
  Request(*absent, -4);
  Request(*key, -1);
  ASSERT_EQ(ExecuteRemoveRegistry(*Action("a120"), db(), nullptr), kActionDone);
  EXPECT_EQ(Read(L"Restore", L"Mode"), (Stored{true, REG_DWORD, Number<uint32_t>(3)}));
  EXPECT_FALSE(Read(L"Restore", L"Added").exists);
  EXPECT_TRUE(KeyExists(L"Restore"));  // it still holds a value
}

// For a key holding a value and a subkey, -1 and -4 leave everything, -2 deletes the values but
// keeps the key because of its subkey, and -3 takes the whole tree.
TEST_F(RegistryItemsTest, KeyRemovalCodesDecideWhatGoes) {
  struct Case {
    int32_t code;
    bool keyGone;
  } cases[] = {{-1, false}, {-2, false}, {-3, true}, {-4, false}};
  for (const Case& c : cases) {
    // The sign is turned because it would only clutter the key name: code -3 works below Code3. A
    // separate key per code keeps the cases apart.
    std::wstring name = L"Code" + std::to_wstring(-c.code);
    Put(name, L"v", REG_SZ, Sz(L"x"));
    Put(name + L"\\Sub\\Deeper", L"w", REG_SZ, Sz(L"y"));
    Record* key = Key(name, c.code);
    ASSERT_EQ(ExecuteRemoveRegistry(*Action("a120"), db(), nullptr), kActionDone);
    EXPECT_EQ(!KeyExists(name), c.keyGone) << c.code;
    EXPECT_EQ(Read(name, L"v").exists, c.code == -1 || c.code == -4) << c.code;
    EXPECT_EQ(KeyExists(name + L"\\Sub"), c.code != -3) << c.code;
    // Takes the record off the list, so the next action handles just the key of the next case and
    // does not apply this code again.
    db().registryKeys.Remove(key);
  }
  // -2 on a key without subkeys takes the key too; a key that is gone counts as removed.
  Put(L"Flat", L"v", REG_SZ, Sz(L"x"));
  Record* flat = Key(L"Flat", -2);
  Record* gone = Key(L"NeverThere", -3);
  ASSERT_EQ(ExecuteRemoveRegistry(*Action("a120"), db(), nullptr), kActionDone);
  EXPECT_FALSE(KeyExists(L"Flat"));
  EXPECT_EQ(InstallStateOf(*flat), kItemNotInstalled);
  EXPECT_EQ(InstallStateOf(*gone), kItemNotInstalled);
  EXPECT_TRUE(failures.empty());
}

// The keys are appended as B, then A, and must come out sorted by their resolved paths, so A moves
// to index 0. KeyA refers to another symbol, which shows that references inside a path are
// expanded.
TEST_F(RegistryItemsTest, KeyPathsComeFromTheirSymbolsAndAreSorted) {
  Symbol(L"KeyB", base_ + L"\\B");
  Symbol(L"KeyA", L"<Base>\\A");
  Symbol(L"Base", base_);
  Record* b = Add(rec::regk::kTag);
  Set(*b, rec::regk::KeySymbol, std::wstring(L"KeyB"));
  Record* a = Add(rec::regk::kTag);
  Set(*a, rec::regk::KeySymbol, std::wstring(L"KeyA"));
  db().registryKeys.Append(b);
  db().registryKeys.Append(a);
  ASSERT_EQ(ResolveKeyPaths(db()), 0u);
  EXPECT_EQ(Get(*a, rec::regk::KeyPath), base_ + L"\\A");
  EXPECT_EQ(db().registryKeys.Get(0), a);
  // The expanded path is written back to the symbol too, not just to the key record.
  EXPECT_EQ(GetSymbolText(*FindSymbolByName(db(), L"KeyA")), base_ + L"\\A");
  EXPECT_EQ(Trace(0x70002).size(), 2u);

  Record* missing = Add(rec::regk::kTag);
  Set(*missing, rec::regk::KeySymbol, std::wstring(L"NoSuchKey"));
  // A key whose symbol does not exist makes the whole resolution return an error, and the trace
  // names the missing symbol.
  db().registryKeys.Append(missing);
  EXPECT_NE(ResolveKeyPaths(db()), 0u);
  EXPECT_EQ(Trace(0x7C029), std::vector<std::string>{"NoSuchKey"});
}

// Checks the lookup rules for each view setting in three situations: the key in one view only, the
// key in both views, and a key that has to be created.
TEST_F(RegistryItemsTest, ViewsFindAndCreateKeysWhereTheTableSays) {
  std::wstring only32 = MachineKey();
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, only32.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                            nullptr, &raw, nullptr),
            0);
  DWORD one = 1;
  RegSetValueExW(raw, L"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof(one));
  RegCloseKey(raw);
  // The root's name is in lower case on purpose: it must be recognized whatever its case.
  std::wstring path = L"hkey_local_machine\\" + only32;

  // The key exists in the 32-bit view only. Settings that may look there find it and report that
  // view; those bound to the 64-bit view return the system's not-found error and leave the
  // reported view at 0.
  struct Open {
    int32_t view;
    DWORD error;
    int32_t reported;
  } opens[] = {{kRegViewAuto, 0, kReportedView32}, {kRegViewPrefer32, 0, kReportedView32},
               {kRegView64, ERROR_FILE_NOT_FOUND, 0}, {kRegViewOnly64, ERROR_FILE_NOT_FOUND, 0},
               {kRegViewOnly32, 0, kReportedView32},  {kRegViewAutoCreateEither, 0, kReportedView32}};
  for (const Open& c : opens) {
    UniqueKey key;
    int32_t reported = 0;
    EXPECT_EQ(OpenRegKey(path, L"", c.view, KEY_READ, key, &reported), c.error) << c.view;
    EXPECT_EQ(reported, c.reported) << c.view;
  }
  wchar_t text[64];
  DWORD type = 0;
  // The end pointer is the last of the 64 characters. The return value is 1 for a value that was
  // found, with the number given as decimal text.
  EXPECT_EQ(ReadValueText(path, L"V", kRegViewAuto, 0, text, text + 63, &type, nullptr), 1);
  EXPECT_STREQ(text, L"1");
  // The buffer still holds the text of the call before, so this also checks that a miss empties
  // it.
  EXPECT_EQ(ReadValueText(path, L"V", kRegView64, 0, text, text + 63, &type, nullptr), 0);
  EXPECT_STREQ(text, L"");

  // The key in both views, the value only in the 32-bit one: the probe decides.
  raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, only32.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                            nullptr, &raw, nullptr),
            0);
  RegCloseKey(raw);
  for (int32_t view : {kRegViewAuto, kRegViewPrefer32}) {
    UniqueKey key;
    int32_t reported = 0;
    // The name of a value acts as a probe: the key in the 32-bit view wins because V is there.
    // With an empty name, below, both settings settle on the 64-bit key.
    ASSERT_EQ(OpenRegKey(path, L"V", view, KEY_READ, key, &reported), 0u);
    EXPECT_EQ(reported, kReportedView32) << view;
    ASSERT_EQ(OpenRegKey(path, L"", view, KEY_READ, key, &reported), 0u);
    EXPECT_EQ(reported, kReportedView64) << view;
  }

  // Creation of a missing key: view 0 in the 64-bit view, view 1 in the 32-bit one.
  struct Create {
    int32_t view;
    REGSAM lands;
    int32_t reported;
  } creates[] = {{kRegViewAuto, KEY_WOW64_64KEY, kReportedView64},
                 {kRegViewPrefer32, KEY_WOW64_32KEY, kReportedView32},
                 {kRegViewOnly32, KEY_WOW64_32KEY, kReportedView32}};
  for (const Create& c : creates) {
    std::wstring sub = MachineKey();
    UniqueKey key;
    DWORD disposition = 0;
    int32_t reported = 0;
    ASSERT_EQ(CreateRegKey(L"HKEY_LOCAL_MACHINE\\" + sub, L"", c.view, KEY_ALL_ACCESS, key, &disposition, &reported),
              0u);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(reported, c.reported);
    // The opposite of the view where the key should land. The key must be missing there, which
    // shows that it was created once and not in both views.
    REGSAM other = c.lands == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY check = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ | c.lands, &check), 0) << c.view;
    if (check) RegCloseKey(check);
    // Reset so that, if the next open fails, the line after it does not close the same handle a
    // second time.
    check = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ | other, &check), 0) << c.view;
    if (check) RegCloseKey(check);
    // Deleting it again when empty, in the view it was created in.
    EXPECT_TRUE(DeleteKeyIfEmpty(key, L"HKEY_LOCAL_MACHINE\\" + sub, reported, false));
  }
}

// With the automatic view the setup must follow the key to where it already is. A write to the
// 64-bit view would create a second key and leave the old value unchanged.
TEST_F(RegistryItemsTest, AKeyFoundOnlyInThe32BitViewIsWrittenAndRolledBackThere) {
  std::wstring sub = MachineKey();
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            &raw, nullptr),
            0);
  DWORD one = 1;
  RegSetValueExW(raw, L"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof(one));
  RegCloseKey(raw);
  Record* key = Add(rec::regk::kTag);
  Set(*key, rec::regk::KeyPath, L"HKEY_LOCAL_MACHINE\\" + sub);
  Set(*key, rec::regk::RegistryView, kRegViewAuto);
  Request(*key, 1);
  db().registryKeys.Append(key);
  Value(*key, L"V", L"2", REG_DWORD);
  Record* install = Action("a119");
  ASSERT_EQ(ExecuteInstallRegistry(*install, db(), nullptr), kActionDone);
  EXPECT_EQ(InstallStateOf(*key), kItemKeptExisting);
  EXPECT_EQ(Get(*key, rec::regk::ResolvedView), kReportedView32);
  EXPECT_EQ(ReadIn(HKEY_LOCAL_MACHINE, sub, L"V", KEY_WOW64_32KEY), (Stored{true, REG_DWORD, Number<uint32_t>(2)}));
  HKEY native = nullptr;
  // Opening the key in the 64-bit view must fail, as the installation may not have made a twin
  // there.
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &native), 0);
  if (native) RegCloseKey(native);
  RollbackRegistry(*install, db(), nullptr);
  EXPECT_EQ(ReadIn(HKEY_LOCAL_MACHINE, sub, L"V", KEY_WOW64_32KEY), (Stored{true, REG_DWORD, Number<uint32_t>(1)}));
}

// Shows how far the deletion climbs: Middle is empty once Leaf is gone and goes as well, but Up
// holds a value and ends the walk.
TEST_F(RegistryItemsTest, EmptyParentsGoWhenWalkingUp) {
  Put(L"Up\\Middle\\Leaf", L"v", REG_SZ, Sz(L"x"));
  Put(L"Up", L"keep", REG_SZ, Sz(L"x"));
  UniqueKey key;
  std::wstring leaf = base_ + L"\\Up\\Middle\\Leaf";
  ASSERT_EQ(OpenRegKey(leaf, L"", kRegViewOnly64, KEY_ALL_ACCESS, key, nullptr), 0u);
  EXPECT_FALSE(DeleteKeyIfEmpty(key, leaf, kReportedView64, true));  // it holds a value
  // Opened anew, so the second attempt does not depend on the state in which the refused one left
  // the handle.
  ASSERT_EQ(OpenRegKey(leaf, L"", kRegViewOnly64, KEY_ALL_ACCESS, key, nullptr), 0u);
  EXPECT_EQ(DeleteAllValues(key.get()), 0u);
  EXPECT_TRUE(DeleteKeyIfEmpty(key, leaf, kReportedView64, true));
  EXPECT_FALSE(KeyExists(L"Up\\Middle"));
  EXPECT_TRUE(KeyExists(L"Up"));
}

// With the classes bit set in the product's mask, paths below HKEY_CLASSES_ROOT must go to the
// user's branch. HKEY_CLASSES_ROOT shows both branches merged, so the test reads each of them
// directly.
TEST_F(RegistryItemsTest, PerUserProductsWriteClassesForTheCurrentUserOnly) {
  Record* product = Add(rec::inst::kTag);
  Set(*product, rec::inst::PerUserMask, kPerUserClassesRoot);
  db().product = product;
  std::wstring progId = FormatText(L"VelSetupTests.%016I64X", RandomNext64());
  // Both names are noted before any key exists, so TearDown clears them even if the test stops
  // early.
  classKeys_.push_back(progId);
  classKeys_.push_back(progId + L"Later");
  std::wstring userClasses = L"Software\\Classes\\" + progId;
  Record* key = Add(rec::regk::kTag);
  Set(*key, rec::regk::KeyPath, L"HKEY_CLASSES_ROOT\\" + progId);
  Set(*key, rec::regk::RegistryView, kRegView64);
  Request(*key, 1);
  db().registryKeys.Append(key);
  Value(*key, L"", L"Test document", REG_SZ);
  ASSERT_EQ(ExecuteInstallRegistry(*Action("a119"), db(), nullptr), kActionDone);
  EXPECT_EQ(ReadIn(HKEY_CURRENT_USER, userClasses, L""), (Stored{true, REG_SZ, Sz(L"Test document")}));
  EXPECT_FALSE(ReadIn(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + progId, L"").exists);

  // The redirection ends with the action: a new classes key goes to the machine again.
  std::wstring later = progId + L"Later";
  HKEY created = nullptr;
  // A fresh name is needed here. Windows would keep using the user's branch for a key that already
  // exists there, and the check could not tell that from a redirection left in place.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, later.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                            nullptr),
            0);
  RegCloseKey(created);
  HKEY check = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + later).c_str(), 0, KEY_READ, &check), 0);
  if (check) RegCloseKey(check);
  RegDeleteKeyW(HKEY_CLASSES_ROOT, later.c_str());

  // The product's mask is still set, so the removal must be redirected as well to find the key in
  // the user's branch.
  Request(*key, -3);
  ForEachRecord(db(), rec::regv::kTag, [](Record& value) {
    Request(value, -3);
    return true;
  });
  ASSERT_EQ(ExecuteRemoveRegistry(*Action("a120"), db(), nullptr), kActionDone);
  check = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, userClasses.c_str(), 0, KEY_READ, &check), 0);
}

TEST_F(RegistryItemsTest, RunEntriesGoUnderTheRunKeysOfTheChosenRoot) {
  // HKEY_CURRENT_USER stands for the test key while the entry is written.
  HKEY redirected = nullptr;
  // Opened before the redirection starts. Afterwards the same path would be looked up below the
  // test key itself.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &redirected,
                            nullptr),
            0);
  Symbol(L"ProductCode", L"{PRODUCT-CODE}", 403);
  Symbol(L"Folder", L"C:\\Prog");
  HKEY root = nullptr;
  std::wstring name, randomName;
  // The override holds for the whole process until it is lifted with a null key. No assertion may
  // stand in between, as it could leave the test with HKEY_CURRENT_USER still redirected, and
  // TearDown resets only the classes root. The two results are therefore kept and checked later.
  ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, redirected), 0);
  DWORD named = AddRunEntry(db(), L"<Folder>\\setup.exe", L"/resume /z:<Folder>",
                            kRunEntryCurrentUser | kRunEntryAfterSuccess | kRunEntryNameProduct | (1u << 16), &root,
                            &name);
  DWORD random = AddRunEntry(db(), L"C:\\a|b.exe", L"", kRunEntryCurrentUser, nullptr, &randomName);
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(redirected);
  ASSERT_EQ(named, 0u);
  ASSERT_EQ(random, 0u);
  EXPECT_EQ(root, HKEY_CURRENT_USER);
  // The exclamation mark matters to Windows: a RunOnce value whose name starts with it is deleted
  // after its command has run, not before.
  EXPECT_EQ(name, L"!{PRODUCT-CODE}");
  std::wstring runOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  // The program path is put in quotes, the arguments follow after a space, and the folder symbol
  // is expanded in both.
  EXPECT_EQ(Read(runOnce, name.c_str()), (Stored{true, REG_SZ, Sz(L"\"C:\\Prog\\setup.exe\" /resume /z:C:\\Prog")}));
  // Without a product name the entry gets a generated one: the three letters checked below and 16
  // more characters, 19 in all.
  ASSERT_EQ(randomName.size(), 19u);
  EXPECT_EQ(randomName.substr(0, 3), L"VLS");
  // The bar in the path has become an underscore, and without arguments no space follows the
  // closing quote. Given just the current-user flag, the entry lands under Run and not RunOnce.
  EXPECT_EQ(Read(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", randomName.c_str()),
            (Stored{true, REG_SZ, Sz(L"\"C:\\a_b.exe\"")}));
  EXPECT_EQ(Trace(0x74000).size(), 2u);
}

}  // namespace
}  // namespace vel::testing
