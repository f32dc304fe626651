// The product registration: the uninstall entry that a committed installation
// writes, the add-on's value under its main product, and the removal of all of
// it. Every test uses product keys of its own (random product codes) below
// the current user's uninstall list, or the machine's where a view matters,
// and removes them afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/action_handlers.h"
#include "engine/component_records.h"
#include "engine/product_records.h"
#include "runtime/random.h"
#include "setup/product_registration.h"
#include "setup/product_state.h"
#include "setup/setup_state.h"
#include "tests/engine/engine_fixture.h"
#include "variables/symbols.h"

namespace vel {
namespace {

using testing::EngineEnvironment;
using testing::EngineTest;

// Runs the registration code against the real registry: a small product database is built, indexed
// and handed to the functions, and the outcome is read back with plain registry calls and from the
// trace lines. The target keys come from the symbols 411, 410 and 450, the other facts from the
// product record and the setup state, so a test redirects the code by changing those. Two tests go
// through the handlers of action a106, the others call the functions directly. The environment is
// registered during static initialisation, before the tests run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

constexpr const wchar_t* kUninstall = LR"(Software\Microsoft\Windows\CurrentVersion\Uninstall)";
constexpr const wchar_t* kCachedSetup = LR"(C:\ProgramData\Vel\{Test}\Setup.exe)";

// Spreads two 64-bit random numbers over the five groups without losing a bit: the first gives 32,
// 16 and 16 bits, the second its top 16 and its low 48. The text has 38 characters, well within
// the buffer. Uniqueness matters because TearDown deletes whole key trees by this name.
std::wstring RandomProductCode() {
  wchar_t text[64];
  uint64_t a = RandomNext64(), b = RandomNext64();
  swprintf(text, 64, L"{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
           static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
           static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

// A key looked at in one view only (0: the current user's keys have one view).
bool KeyIn(HKEY root, const std::wstring& subkey, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Gives no value when the key or the value is missing, when the type is refused (a DWORD, for
// instance) or when the text does not fit the buffer. An existing empty text comes back as an
// empty string, so tests can tell it from a missing value. An empty name reads the key's default
// value.
std::optional<std::wstring> ReadString(HKEY root, const std::wstring& subkey, const wchar_t* name, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t text[1024] = {};
  // Counted in bytes, not characters, as RegGetValueW expects.
  DWORD size = sizeof(text);
  LONG status = RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(text);
}

// Has no view parameter and reads in the process's own view, which is enough because its callers
// look below the current user's root.
std::optional<DWORD> ReadDword(HKEY root, const std::wstring& subkey, const wchar_t* name) {
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(root, subkey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The number of values a key holds; -1 when it does not open.
long ValueCount(HKEY root, const std::wstring& subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return static_cast<long>(values);
}

// Creates the key with its missing parents. The function returns void because ASSERT_EQ needs
// that; a failed assertion leaves only this helper, and the calling test goes on.
void WriteString(HKEY root, const std::wstring& subkey, const wchar_t* name, const wchar_t* text, REGSAM view = 0) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size includes the terminating zero, as REG_SZ data should.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Gives each test a fresh setup state and two random keys, one for the product and one for its
// main product. Tests that loop over cases call TearDown and SetUp themselves, so both have to
// work repeatedly on one fixture object.
class ProductRegistrationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(InitSetupState());
    // The facts the registration takes from the run: the path in the command values, the language
    // number, and the user name that a per-user display name ends with.
    CurrentSetup()->CachedSetupPath = kCachedSetup;
    CurrentSetup()->UiLanguage = 1031;
    CurrentSetup()->UserName = L"tester";
    CurrentSetup()->SetupMode = kModeInstall;
    code_ = RandomProductCode();
    mainCode_ = RandomProductCode();
    subkey_ = std::wstring(kUninstall) + L"\\" + code_;
    mainSubkey_ = std::wstring(kUninstall) + L"\\" + mainCode_;
  }
  void TearDown() override {
    // Clears both roots and both views, because a test may have created its key in any of them.
    // The view is set on the parent handle and the deletion follows it. Results are ignored, since
    // most of these places hold no such key.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY parent = nullptr;
        if (RegOpenKeyExW(root, kUninstall, 0, KEY_ALL_ACCESS | view, &parent) == ERROR_SUCCESS) {
          RegDeleteTreeW(parent, code_.c_str());
          RegDeleteTreeW(parent, mainCode_.c_str());
          RegCloseKey(parent);
        }
      }
    }
    // Torn down in the reverse order of SetUp: the setup state goes before the engine below it.
    FreeSetupState();
    EngineTest::TearDown();
  }

  // The product record with its key name, version 2.5 build 1234, and 411
  // naming the product key below the root; 450 names the main product's key
  // and 410 the uninstall key name.
  void Prepare(uint32_t productFlags, const wchar_t* rootName = L"HKEY_CURRENT_USER") {
    // Index() is left to the test, so that it can add more records and symbols first.
    product_ = Product(productFlags);
    Set(*product_, rec::inst::ProductKeyName, std::wstring(L"Test Product"));
    // Each half packs two 16-bit numbers: major 2 above minor 5 here, and build 1234 in the upper
    // half of VersionLow.
    Set(*product_, rec::inst::VersionHigh, (2u << 16) | 5u);
    Set(*product_, rec::inst::VersionLow, 1234u << 16);
    // The symbols hold the path with the root's name in front, while the registry helpers take the
    // root handle and the bare subkey; hence both path_ and subkey_.
    path_ = std::wstring(rootName) + L"\\" + subkey_;
    mainPath_ = std::wstring(rootName) + L"\\" + mainSubkey_;
    Symbol(L"UninstallRegPath", path_, 411);
    Symbol(L"UninstallKey", code_, 410);
    Symbol(L"UninstallMainRegPath", mainPath_, 450);
    Symbol(L"VezPath", L"", 524);
  }

  // These two shortcuts look below the current user only; tests that prepare a per-machine key use
  // KeyIn with a view instead.
  std::optional<std::wstring> Value(const wchar_t* name) { return ReadString(HKEY_CURRENT_USER, subkey_, name); }
  std::optional<DWORD> Dword(const wchar_t* name) { return ReadDword(HKEY_CURRENT_USER, subkey_, name); }

  std::wstring code_, mainCode_, subkey_, mainSubkey_, path_, mainPath_;
  Record* product_ = nullptr;
};

// The quotes keep a path with spaces one argument, and the trailing space separates it from the
// switches that the cases append.
const std::wstring kQuoted = std::wstring(L"\"") + kCachedSetup + L"\" ";

TEST_F(ProductRegistrationTest, CommandValuesFollowTheProductFlags) {
  struct Case {
    const char* what;
    uint32_t flags;
    std::optional<std::wstring> uninstall, quiet, modify;
  };
  // Bits 0 and 1 bring the two removal commands and bit 9 the modify command. The expected value
  // is empty where the registry value must be absent, not merely blank.
  const Case cases[] = {
      {"bits 0 and 1", 0x3, kQuoted + L"/remove /q0", kQuoted + L"/remove /q", std::nullopt},
      {"bit 9 alone", 0x200, std::nullopt, std::nullopt, kQuoted + L"/q0"},
      {"all three", 0x203, kQuoted + L"/remove /q0", kQuoted + L"/remove /q", kQuoted + L"/q0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ends the state of the previous case and starts anew with another product code, so a value
    // written by one case cannot satisfy the next. The framework's own SetUp and TearDown stay
    // balanced around the loop.
    TearDown();
    SetUp();
    Prepare(c.flags);
    Index();
    ASSERT_EQ(WriteUninstallEntry(db()), 0u);
    EXPECT_EQ(Value(L"UninstallString"), c.uninstall);
    EXPECT_EQ(Value(L"QuietUninstallString"), c.quiet);
    EXPECT_EQ(Value(L"ModifyPath"), c.modify);
    EXPECT_EQ(Dword(L"TSAware"), 1u);
    EXPECT_EQ(Dword(L"VelVersion"), 7000u);
    // One trace line is expected per command value written: 0x203 gives three, 0x200 gives one.
    size_t commands = (c.uninstall ? 1 : 0) + (c.quiet ? 1 : 0) + (c.modify ? 1 : 0);
    ASSERT_EQ(Lines(0x74003).size(), commands);
    if (c.uninstall) {
      EXPECT_EQ(Lines(0x74003)[0], testing::Utf8(path_ + L"\\UninstallString|" + *c.uninstall));
    }
  }
}

TEST_F(ProductRegistrationTest, WithoutCommandFlagsNoEntryIsWritten) {
  // 0x4 sets none of the bits 0, 1 and 9. The call still reports success; it just creates no key.
  Prepare(0x4);
  Index();
  ASSERT_EQ(WriteUninstallEntry(db()), 0u);
  EXPECT_FALSE(KeyIn(HKEY_CURRENT_USER, subkey_));
}

TEST_F(ProductRegistrationTest, VersionLanguageAndSizeFacts) {
  Prepare(0x1);
  Index();
  // 1536 bytes are 1.5 kilobytes, which the entry shows as 2.
  totals_.InstallTotal = 1536;
  ASSERT_EQ(WriteUninstallEntry(db()), 0u);
  // Major 2 in the top byte, minor 5 in the next, and build 1234 (0x4D2) in the low 16 bits.
  EXPECT_EQ(Dword(L"Version"), 0x020504D2u);
  EXPECT_EQ(Dword(L"VersionMajor"), 2u);
  EXPECT_EQ(Dword(L"VersionMinor"), 5u);
  EXPECT_EQ(Dword(L"Language"), 1031u);
  EXPECT_EQ(Dword(L"EstimatedSize"), 2u);

  // A minor version above 255 is cut to its low byte in "Version" only.
  Set(*product_, rec::inst::VersionHigh, (1u << 16) | 0x1FFu);
  // Writes over the entry that already exists, so a repeated registration has to refresh the
  // values.
  ASSERT_EQ(WriteUninstallEntry(db()), 0u);
  EXPECT_EQ(Dword(L"Version"), 0x01FF04D2u);
  EXPECT_EQ(Dword(L"VersionMinor"), 0x1FFu);
}

TEST_F(ProductRegistrationTest, EstimatedSizeIsRoundedKilobytes) {
  Prepare(0x1);
  Index();
  struct Case {
    uint64_t bytes;
    DWORD kilobytes;
  };
  // Half a kilobyte rounds up: 511 gives 0, 512 gives 1, 1535 still gives 1 and 1536 gives 2. The
  // largest inputs guard the arithmetic: adding 512 to ~0 in 64 bits would wrap to 511 and yield
  // 0, and a rounded 0x100000000 no longer fits a DWORD, so both must end at the maximum.
  const Case cases[] = {
      {0, 0},
      {511, 0},
      {512, 1},
      {1535, 1},
      {1536, 2},
      {0xFFFFFFFFull * 1024 + 511, 0xFFFFFFFFu},
      {0xFFFFFFFFull * 1024 + 512, 0xFFFFFFFFu},  // at most 0xFFFFFFFF
      {~0ull, 0xFFFFFFFFu},                       // no wrap-around near the top
  };
  for (const Case& c : cases) {
    totals_.InstallTotal = c.bytes;
    ASSERT_EQ(WriteUninstallEntry(db()), 0u);
    EXPECT_EQ(Dword(L"EstimatedSize"), c.kilobytes) << c.bytes;
  }
}

TEST_F(ProductRegistrationTest, UninstallValuesAreExpandedAndTheUserNamedForAPerUserInstallation) {
  struct Case {
    const char* what;
    int32_t scope;
    const wchar_t* displayName;
  };
  // Scope 1 adds the user name from the setup state in brackets to the display name; scope 4
  // leaves the name as listed.
  const Case cases[] = {
      {"all users", 4, L"Demo 2.5"},
      {"current user only", 1, L"Demo 2.5 [tester]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Prepare(0x1);
    Set(*product_, rec::inst::InstallScope, c.scope);
    // Entries are separated by the character 0x1F and split at their first equals sign, so the
    // address keeps its own "a=b". NoModify has no equals sign and becomes an empty text. The
    // doubled separator makes an empty entry, which must be skipped, and the last entry has a
    // value but no name.
    const std::wstring list = std::wstring(L"displayname=<AppTitle> 2.5") + L'\x1F' + L"Publisher=<Vendor>" + L'\x1F' +
                              L"NoModify" + L'\x1F' + L'\x1F' + L"URLInfoAbout=https://example.test/?a=b" + L'\x1F' +
                              L"=orphan";
    Set(*product_, rec::inst::UninstallValues, list);
    Symbol(L"AppTitle", L"Demo");
    // The value itself holds a symbol reference, so "Acme Pro" comes out only if expansion
    // continues into the inserted text.
    Symbol(L"Vendor", L"Acme <Edition>");
    Symbol(L"Edition", L"Pro");
    Index();
    ASSERT_EQ(WriteUninstallEntry(db()), 0u);
    // Registry names ignore case, so this finds the "displayname" of the list; the user suffix
    // likewise has to be added despite the lower case.
    EXPECT_EQ(Value(L"DisplayName"), c.displayName);  // the name as the list spells it
    EXPECT_EQ(Value(L"Publisher"), L"Acme Pro");
    EXPECT_EQ(Value(L"NoModify"), L"");
    EXPECT_EQ(Value(L"URLInfoAbout"), L"https://example.test/?a=b");
    EXPECT_EQ(Value(L""), std::nullopt) << "an entry without a name does not set the default value";
  }
}

TEST_F(ProductRegistrationTest, FailuresEndTheStepWithTheirError) {
  // No cached setup program: the first command value fails with 3 and
  // nothing after it is written.
  Prepare(0x3);
  Index();
  CurrentSetup()->CachedSetupPath.clear();
  EXPECT_EQ(WriteUninstallEntry(db()), 3u);
  EXPECT_EQ(Value(L"UninstallString"), std::nullopt);
  // The version facts come after the command values, so their absence shows that the first failure
  // stopped the step.
  EXPECT_EQ(Dword(L"Version"), std::nullopt);

  // A key that cannot be opened.
  SetSymbolValue(db(), 411, L"HKEY_NOWHERE\\Software\\X");
  EXPECT_EQ(WriteUninstallEntry(db()), 3u);
  ASSERT_EQ(Lines(0x7C003).size(), 1u);
  EXPECT_EQ(Lines(0x7C003)[0], "HKEY_NOWHERE\\Software\\X|3");
  // This path has the shape of one entry below Uninstall. A removal answers another shape with
  // ERROR_INVALID_NAME, so only a well-formed path can show the failure to open the unknown root.
  SetSymbolValue(db(), 411, std::wstring(L"HKEY_NOWHERE\\") + kUninstall + L"\\X");
  EXPECT_EQ(RemoveProductRegistration(db()), 3u);
  EXPECT_EQ(Lines(0x7C003).size(), 2u);
}

// An empty uninstall key name (a project's or a damaged database's) would
// make Uninstall itself the entry; a path would reach another key. The run
// that would write there fails before its commit, and a removal deletes
// nothing: every other product's entry stays.
TEST_F(ProductRegistrationTest, AKeyThatIsNotOneEntryBelowUninstallIsNeverWrittenOrRemoved) {
  // The handlers must be bound for HandlersOf to return a table for the a106 record below.
  ASSERT_EQ(BindActionHandlerList(RegistrationActionBindings()), 0u);
  Prepare(0x3);
  Record* action = Add(rec::a106::kTag);
  Index();
  const ActionHandlerTable* handlers = HandlersOf(*action);
  ASSERT_NE(handlers, nullptr);
  CurrentSetup()->QuietLevel = 2;  // the failure's message box stays away
  const std::wstring root = L"HKEY_CURRENT_USER\\";
  // In turn: Uninstall itself, an empty name, a blank name, a parent reference, a key two levels
  // down, a key outside Uninstall, and a name of 256 characters, one more than the registry allows
  // for a key name.
  const std::wstring bad[] = {root + kUninstall,
                              root + kUninstall + L"\\",
                              root + kUninstall + L"\\ ",
                              root + kUninstall + L"\\..",
                              root + kUninstall + L"\\" + mainCode_ + L"\\Sub",
                              root + L"Software\\" + code_,
                              root + kUninstall + L"\\" + std::wstring(256, L'k')};
  // Stands in for another product below Uninstall. It is read again after every bad path, so a
  // deletion that reaches too far shows up at the path that caused it.
  WriteString(HKEY_CURRENT_USER, mainSubkey_, L"DisplayName", L"Another product");
  size_t refused = 0;
  for (const std::wstring& path : bad) {
    SCOPED_TRACE(testing::Utf8(path));
    SetSymbolValue(db(), 411, path);
    CurrentSetup()->SetupMode = kModeInstall;
    // An installation must stop here, in Execute, because the commit would be too late to refuse
    // the target.
    EXPECT_EQ(handlers->Execute(*action, db(), nullptr), kActionFault);
    CurrentSetup()->SetupMode = kModeRemove;
    EXPECT_EQ(handlers->Execute(*action, db(), nullptr), kActionDone);  // a removal goes on
    EXPECT_EQ(RemoveProductRegistration(db()), DWORD(ERROR_INVALID_NAME));
    // The three calls above leave two refusal lines per path, so the running total is 2 after the
    // first path and 14 after the seventh.
    EXPECT_EQ(Lines(0x7C0F3).size(), refused += 2);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, mainSubkey_, L"DisplayName"), L"Another product");
  }
  EXPECT_TRUE(Lines(0x74004).empty());
  // The counter-check: with a proper path the same handler lets the installation pass.
  SetSymbolValue(db(), 411, path_);
  CurrentSetup()->SetupMode = kModeInstall;
  EXPECT_EQ(handlers->Execute(*action, db(), nullptr), kActionDone);
  // Binding a null table for the tag takes the a106 handlers off again, so the binding does not
  // outlast the test.
  const ActionBinding detach[] = {{rec::a106::kTag, nullptr}};
  EXPECT_EQ(BindActionHandlerList(detach), 0u);
}

TEST_F(ProductRegistrationTest, AnAddOnEntersAndLeavesItsMainProductsList) {
  Prepare(kProductAddOn | 0x1);
  Index();
  // The main product's key exists beforehand with a value of its own, which the removal below must
  // leave in place.
  WriteString(HKEY_CURRENT_USER, mainSubkey_, L"DisplayName", L"Main");
  ASSERT_EQ(WriteUninstallEntry(db()), 0u);
  // The value is named after the add-on's ProductKeyName and holds its uninstall key name, the
  // text of symbol 410.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, mainSubkey_ + L"\\AddOns", L"Test Product"), code_);
  EXPECT_TRUE(Value(L"UninstallString").has_value());
  ASSERT_EQ(Lines(0x7401F).size(), 1u);

  CurrentSetup()->SetupMode = kModeRemove;
  ASSERT_EQ(RemoveProductRegistration(db()), 0u);
  EXPECT_FALSE(KeyIn(HKEY_CURRENT_USER, subkey_));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, mainSubkey_ + L"\\AddOns", L"Test Product"), std::nullopt);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, mainSubkey_, L"DisplayName"), L"Main") << "the main product stays";
  EXPECT_EQ(Lines(0x7401D).size(), 1u);
}

TEST_F(ProductRegistrationTest, RemovalDeletesTheWholeKeyAndAnUpdateRemovalKeepsTheAddOns) {
  struct Case {
    const char* what;
    uint32_t keepMarked;
    bool keyStays;
  };
  // KeepMarkedItems decides between the two: at 0 the whole tree goes, at 1 the key stays with its
  // subkeys except "States".
  const Case cases[] = {{"removal", 0, false}, {"update removal (/u)", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Prepare(0x3);
    Index();
    ASSERT_EQ(WriteUninstallEntry(db()), 0u);
    ASSERT_TRUE(SaveArchivePath(db(), L"D:\\product.vez"));
    // One subkey that goes in both cases, one that an update removal must keep, and a nested one,
    // because a key with deeper subkeys can only be deleted as a tree.
    WriteString(HKEY_CURRENT_USER, subkey_ + L"\\States", L"Main", L"x");
    WriteString(HKEY_CURRENT_USER, subkey_ + L"\\AddOns", L"Add-on", L"{Addon}");
    WriteString(HKEY_CURRENT_USER, subkey_ + L"\\Other\\Deeper", L"v", L"x");
    CurrentSetup()->KeepMarkedItems = c.keepMarked;

    ASSERT_EQ(RemoveProductRegistration(db()), 0u);
    EXPECT_EQ(KeyIn(HKEY_CURRENT_USER, subkey_), c.keyStays);
    EXPECT_FALSE(KeyIn(HKEY_CURRENT_USER, subkey_ + L"\\States"));
    EXPECT_EQ(KeyIn(HKEY_CURRENT_USER, subkey_ + L"\\AddOns"), c.keyStays);
    EXPECT_EQ(KeyIn(HKEY_CURRENT_USER, subkey_ + L"\\Other"), c.keyStays) << "only \"States\" goes with /u";
    if (c.keyStays) {
      EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, subkey_), 0) << "every value goes";
      EXPECT_EQ(ReadString(HKEY_CURRENT_USER, subkey_ + L"\\AddOns", L"Add-on"), L"{Addon}");
    }
    std::vector<std::string> deletions = Lines(0x74004);
    // With /u "States" is deleted by a step of its own and traced first, which makes two lines; a
    // plain removal deletes everything at once in one line.
    ASSERT_EQ(deletions.size(), c.keepMarked ? 2u : 1u);
    if (c.keepMarked) {
      EXPECT_EQ(deletions[0], testing::Utf8(path_ + L"|States|0"));
    }
    // The line gives the parent's path, the name of the deleted subkey and the result. Only the
    // plain removal is held to result 0; for /u the comparison ends before that field.
    std::string parent = testing::Utf8(L"HKEY_CURRENT_USER\\" + std::wstring(kUninstall) + L"|" + code_ + L"|");
    EXPECT_EQ(deletions.back().compare(0, parent.size(), parent), 0) << deletions.back();
    if (!c.keyStays) {
      EXPECT_EQ(deletions.back(), parent + "0");
    }
  }
}

// A per-machine key in the 32-bit view (created there under ProductFlags bit
// 12, or found only there under view 0) is deleted in that view: a parent
// opened in the other view would not find it.
TEST_F(ProductRegistrationTest, RemovalDeletesTheKeyInTheViewItWasFoundIn) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool existing32;
  };
  const Case cases[] = {{"bit 12, created by the registration", kProductKey32BitView, false},
                        {"view 0, an existing 32-bit key", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Prepare(0x1 | c.flags, L"HKEY_LOCAL_MACHINE");
    Index();
    // Without bit 12 a new key would not be placed in the 32-bit view, so this older key is what
    // draws the entry there.
    if (c.existing32) WriteString(HKEY_LOCAL_MACHINE, subkey_, L"Old", L"x", KEY_WOW64_32KEY);
    ASSERT_EQ(WriteUninstallEntry(db()), 0u);
    // Both are assertions because the removal check below means nothing unless the key lies in the
    // 32-bit view alone.
    ASSERT_TRUE(KeyIn(HKEY_LOCAL_MACHINE, subkey_, KEY_WOW64_32KEY));
    ASSERT_FALSE(KeyIn(HKEY_LOCAL_MACHINE, subkey_, KEY_WOW64_64KEY));

    ASSERT_EQ(RemoveProductRegistration(db()), 0u);
    EXPECT_FALSE(KeyIn(HKEY_LOCAL_MACHINE, subkey_, KEY_WOW64_32KEY));
    ASSERT_EQ(Lines(0x74004).size(), 1u);
    // The traced path names no view, so this line alone could not show where the deletion took
    // place; the check with the view flag does that.
    EXPECT_EQ(Lines(0x74004)[0],
              testing::Utf8(L"HKEY_LOCAL_MACHINE\\" + std::wstring(kUninstall) + L"|" + code_ + L"|0"));
  }
}

TEST_F(ProductRegistrationTest, TheCommitSlotOfA106RegistersByMode) {
  ASSERT_EQ(BindActionHandlerList(RegistrationActionBindings()), 0u);
  Prepare(0x3);
  Record* main = Component(L"Main", kStateSelected, kComponentUserOption);
  AddTop(*product_, *main);
  Record* action = Add(rec::a106::kTag);
  Index();
  // The commit records this path as "VezPath" in the product key, where the loop looks for it.
  CurrentSetup()->ArchivePath = L"D:\\Packages\\product.vez";
  const ActionHandlerTable* handlers = HandlersOf(*action);
  ASSERT_NE(handlers, nullptr);
  ASSERT_NE(handlers->Execute, nullptr);
  ASSERT_NE(handlers->Commit, nullptr);

  // Execute does nothing: registration waits for the commit.
  EXPECT_EQ(handlers->Execute(*action, db(), nullptr), 0);
  EXPECT_FALSE(KeyIn(HKEY_CURRENT_USER, subkey_));

  struct Case {
    uint32_t mode;
    bool registered;
  };
  // The order matters, as all cases share one key: the installation creates it for mode 3 to find,
  // the repair writes it again, the removal deletes it, and the resumed run has to create it anew.
  const Case cases[] = {{kModeInstall, true}, {kModeRegister, false}, {kModeRepair, true},
                        {kModeRemove, false}, {kModeResume, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.mode == kModeRegister) {
      // Mode 3 leaves an existing registration alone.
      ASSERT_TRUE(KeyIn(HKEY_CURRENT_USER, subkey_));
    }
    CurrentSetup()->SetupMode = c.mode;
    // Reset before every commit, so that the values 1 and kStateSelected below come from this
    // commit and not from an earlier one.
    Set(*main, rec::cmp9::ComponentInstalled, 0);
    Set(*main, rec::cmp9::StateIfFalse, 0);
    ComponentLinks(*main).RunAction = 1;
    EXPECT_EQ(handlers->Commit(*action, db(), nullptr), 0);
    EXPECT_EQ(Get(*main, rec::cmp9::ComponentInstalled), 1) << "the selection is committed in every mode";
    EXPECT_EQ(Get(*main, rec::cmp9::StateIfFalse), kStateSelected);
    bool keyThere = KeyIn(HKEY_CURRENT_USER, subkey_);
    // In mode 3 the key is there because the installation before it left it, not because this
    // commit wrote it.
    EXPECT_EQ(keyThere, c.registered || c.mode == kModeRegister);
    if (c.registered) {
      EXPECT_EQ(Value(L"UninstallString"), kQuoted + L"/remove /q0");
      EXPECT_EQ(Value(L"VezPath"), L"D:\\Packages\\product.vez");
      // The commit also remembers the user's selection under "States", by component name.
      EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, subkey_ + L"\\States", L"Main"), static_cast<DWORD>(kStateSelected));
    }
  }
  const ActionBinding detach[] = {{rec::a106::kTag, nullptr}};
  EXPECT_EQ(BindActionHandlerList(detach), 0u);
}

}  // namespace
}  // namespace vel
