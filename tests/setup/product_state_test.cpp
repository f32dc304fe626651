// The installed product's state in its registry key: "VezPath" written at
// registration and read back at start-up, the remembered selections under
// "States", and the registry view the key lives in. Every test uses a product
// key of its own (a random product code) and removes it afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/component_records.h"
#include "engine/product_records.h"
#include "runtime/random.h"
#include "setup/product_addons.h"
#include "setup/product_state.h"
#include "tests/engine/engine_fixture.h"
#include "variables/predefined_startup.h"
#include "variables/symbols.h"

namespace vel {
namespace {

using testing::EngineEnvironment;
using testing::EngineTest;

// Tests what an installed product remembers in its registry key by saving, changing the state in
// memory or in the registry, and loading again. The functions find the key through symbol 411, or
// 450 for an add-on's main product, and report what they did in trace lines, which the tests
// compare field by field. Prepare sets up the product record and those symbols, the test adds
// components, and Index() follows before anything is saved or loaded. TearDown also verifies that
// no product key is left behind.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Ends with a backslash, so a product code can be appended directly; TearDown has to cut it off to
// open the parent.
constexpr const wchar_t* kUninstall = LR"(Software\Microsoft\Windows\CurrentVersion\Uninstall\)";

// Formats 128 random bits in the braces-and-groups form of a product code. Two tests with the same
// code would see and delete each other's keys.
std::wstring RandomProductCode() {
  wchar_t text[64];
  uint64_t a = RandomNext64(), b = RandomNext64();
  swprintf(text, 64, L"{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
           static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
           static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

// Where a key is, looked at in one view only.
bool KeyIn(HKEY root, const std::wstring& subkey, REGSAM view) {
  HKEY key = nullptr;
  // A view of 0 adds no flag, which leaves the choice to the process's default view.
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Holds the random key name and the helpers that look at the registry independently of the code
// under test. SetUp and TearDown may run several times on one object, as the view test does once
// per case.
class ProductStateTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    code_ = RandomProductCode();
    subkey_ = std::wstring(kUninstall) + code_;
  }
  void TearDown() override {
    // The view is chosen by the handle of the parent: a root handle opened
    // with a view flag would not redirect the subkey path.
    std::wstring uninstall(kUninstall);
    // Drops the trailing backslash, since this opens Uninstall itself and the product code is
    // passed separately to the deletion.
    uninstall.pop_back();
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY parent = nullptr;
        if (RegOpenKeyExW(root, uninstall.c_str(), 0, KEY_ALL_ACCESS | view, &parent) == ERROR_SUCCESS) {
          RegDeleteTreeW(parent, code_.c_str());
          RegCloseKey(parent);
        }
      }
    }
    // Looks only after all four deletions are done, and through paths from the root, so a key that
    // survived in either view fails the test that left it.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) EXPECT_FALSE(KeyIn(root, subkey_, view));
    }
    EngineTest::TearDown();
  }

  // The product record with its key name and 411 naming the product key
  // under the root; indexed.
  void Prepare(const wchar_t* rootName = L"HKEY_CURRENT_USER", uint32_t productFlags = 0) {
    // Does not call Index(); the test does so after adding its own records and symbols. The
    // archive path symbol starts empty, so a later text in it was put there by the code under
    // test.
    product_ = Product(productFlags);
    Set(*product_, rec::inst::ProductKeyName, std::wstring(L"Test Product"));
    path_ = std::wstring(rootName) + L"\\" + subkey_;
    Symbol(L"UninstallRegPath", path_, 411);
    Symbol(L"VezPath", L"", kSymbolArchivePath);
  }

  // Opens (creating) the product key in one view.
  HKEY CreateIn(HKEY root, REGSAM view, const std::wstring& subkey) {
    // Returns an open handle that the caller must close. EXPECT_EQ is used because a function with
    // a return value cannot hold an ASSERT; on failure the handle is null.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  // Plants a remembered selection as an earlier run would have left it, creating "States" when it
  // is missing.
  void WriteDword(const std::wstring& name, DWORD value) {
    HKEY key = CreateIn(HKEY_CURRENT_USER, 0, subkey_ + L"\\States");
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
  }
  // The DWORD under "States"; -1 when missing.
  long long ReadState(const std::wstring& name) {
    // The wider return type keeps the -1 for "missing" apart from a stored 0xFFFFFFFF.
    DWORD value = 0, size = sizeof(value);
    std::wstring states = subkey_ + L"\\States";
    if (RegGetValueW(HKEY_CURRENT_USER, states.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
      return -1;
    }
    return value;
  }
  std::wstring ReadArchive(HKEY root, REGSAM view) {
    wchar_t text[512] = {};
    DWORD size = sizeof(text);
    HKEY key = nullptr;
    // The two marker texts let a failed comparison tell a missing key, perhaps one in the wrong
    // view, from a key without the value.
    if (RegOpenKeyExW(root, subkey_.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return L"<no key>";
    LONG status = RegGetValueW(key, nullptr, L"VezPath", RRF_RT_REG_SZ, nullptr, text, &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? text : L"<no value>";
  }

  std::string Expected(std::initializer_list<std::wstring> fields) {
    std::wstring joined;
    // Joins the fields with bars as the trace lines do. An empty field in the middle keeps its
    // bar, so "path", "" and "2" give "path||2", but a leading empty field loses it; a line that
    // starts with an empty name is therefore written out literally in the tests.
    for (const std::wstring& field : fields) joined += (joined.empty() ? L"" : L"|") + field;
    return testing::Utf8(joined);
  }

  std::wstring code_;
  std::wstring subkey_;
  std::wstring path_;
  Record* product_ = nullptr;
};

TEST_F(ProductStateTest, ArchivePathRoundTripsThroughTheProductKey) {
  Prepare();
  Index();
  const std::wstring archive = LR"(D:\Packages\Product 1.0.vez)";
  ASSERT_TRUE(SaveArchivePath(db(), archive));
  EXPECT_EQ(ReadArchive(HKEY_CURRENT_USER, 0), archive);
  ASSERT_EQ(Lines(0x74030).size(), 1u);
  EXPECT_EQ(Lines(0x74030)[0], Expected({L"Test Product", path_}));

  // Empty on entry, which is the condition for the recorded path to be filled in.
  std::wstring loaded;
  LoadArchivePath(db(), loaded);
  EXPECT_EQ(loaded, archive);
  EXPECT_EQ(SymbolText(kSymbolArchivePath), archive);
  ASSERT_EQ(Lines(0x72036).size(), 1u);
  // The last field is the result of reading the value, 0 for success.
  EXPECT_EQ(Lines(0x72036)[0], Expected({L"Test Product", path_, archive, L"0"}));
  EXPECT_TRUE(Lines(0x72035).empty());

  // A second registration replaces the path.
  ASSERT_TRUE(SaveArchivePath(db(), L"E:\\other.vez"));
  EXPECT_EQ(ReadArchive(HKEY_CURRENT_USER, 0), L"E:\\other.vez");
}

TEST_F(ProductStateTest, AGivenArchivePathIsKept) {
  Prepare();
  Index();
  ASSERT_TRUE(SaveArchivePath(db(), L"D:\\recorded.vez"));
  std::wstring given = L"F:\\given.vez";
  LoadArchivePath(db(), given);
  EXPECT_EQ(given, L"F:\\given.vez");
  // With a path already given, the function neither replaces it nor touches the symbol; it still
  // traces the path it left in place.
  EXPECT_EQ(SymbolText(kSymbolArchivePath), L"");
  ASSERT_EQ(Lines(0x72036).size(), 1u);
  EXPECT_EQ(Lines(0x72036)[0], Expected({L"Test Product", path_, given, L"0"}));
}

TEST_F(ProductStateTest, MissingKeyOrValueLeavesTheArchivePathEmpty) {
  Prepare();
  Index();
  std::wstring loaded;
  LoadArchivePath(db(), loaded);  // no key at all
  EXPECT_EQ(loaded, L"");
  ASSERT_EQ(Lines(0x72035).size(), 1u);
  // A key that does not open is traced under another number than a key that opens without the
  // value, and the two are told apart here and below.
  EXPECT_EQ(Lines(0x72035)[0], Expected({L"Test Product", path_, L"2"}));
  EXPECT_TRUE(Lines(0x72036).empty());

  // Opened and closed at once: the call serves only to create the key.
  RegCloseKey(CreateIn(HKEY_CURRENT_USER, 0, subkey_));  // the key without "VezPath"
  LoadArchivePath(db(), loaded);
  EXPECT_EQ(loaded, L"");
  ASSERT_EQ(Lines(0x72036).size(), 1u);
  EXPECT_EQ(Lines(0x72036)[0], Expected({L"Test Product", path_, L"", L"2"}));
}

TEST_F(ProductStateTest, AKeyThatCannotOpenIsReported) {
  Symbol(L"UninstallRegPath", L"HKEY_NOWHERE\\Software\\X", 411);
  // The product has no key name here, so the first field of the trace line below is empty.
  Product();
  Index();
  EXPECT_FALSE(SaveArchivePath(db(), L"D:\\a.vez"));
  ASSERT_EQ(Lines(0x7A01A).size(), 1u);
  EXPECT_EQ(Lines(0x7A01A)[0], "|HKEY_NOWHERE\\Software\\X|3");
  EXPECT_TRUE(Lines(0x74030).empty());
  // Neither call can return an error, so this only requires them to cope with the key that does
  // not open.
  SaveComponentStates(db());  // silently nothing
  LoadComponentStates(db());
}

// Per-machine keys: ProductFlags bit 12 creates the key in the 32-bit view,
// otherwise in the 64-bit one; an existing key is used where it is.
TEST_F(ProductStateTest, TheProductKeyViewFollowsProductFlagsBit12) {
  struct Case {
    const char* what;
    uint32_t flags;
    REGSAM existingIn;  // 0: no key before
    REGSAM expectedIn;
  };
  // The first two cases have no key yet, so the flag decides. In the last two a key already lies
  // in the view the flag would not choose, and the code must use it instead of creating a second
  // one.
  const Case cases[] = {
      {"created in the 64-bit view", 0, 0, KEY_WOW64_64KEY},
      {"bit 12: created in the 32-bit view", 1u << 12, 0, KEY_WOW64_32KEY},
      {"an existing 32-bit key under view 0", 0, KEY_WOW64_32KEY, KEY_WOW64_32KEY},
      {"an existing 64-bit key under bit 12", 1u << 12, KEY_WOW64_64KEY, KEY_WOW64_64KEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Prepare(L"HKEY_LOCAL_MACHINE", c.flags);
    Index();
    if (c.existingIn) RegCloseKey(CreateIn(HKEY_LOCAL_MACHINE, c.existingIn, subkey_));
    ASSERT_TRUE(SaveArchivePath(db(), L"D:\\machine.vez"));
    // The opposite view must stay empty, otherwise the product would have two keys with different
    // contents.
    const REGSAM other = c.expectedIn == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    EXPECT_EQ(ReadArchive(HKEY_LOCAL_MACHINE, c.expectedIn), L"D:\\machine.vez");
    EXPECT_FALSE(KeyIn(HKEY_LOCAL_MACHINE, subkey_, other));

    SaveComponentStates(db());  // "States" lands beside "VezPath"
    EXPECT_TRUE(KeyIn(HKEY_LOCAL_MACHINE, subkey_ + L"\\States", c.expectedIn));
    EXPECT_FALSE(KeyIn(HKEY_LOCAL_MACHINE, subkey_ + L"\\States", other));

    std::wstring loaded;
    // Loading has to find the same view again by itself, with nothing but the symbol and the flags
    // to go by.
    LoadArchivePath(db(), loaded);
    EXPECT_EQ(loaded, L"D:\\machine.vez");
  }
}

TEST_F(ProductStateTest, RegistrationRemembersExactlyTheUserOptions) {
  Prepare();
  Record* parent = Component(L"Main", kStateSelectedFixed, kComponentUserOption);
  Record* child = Component(L"Help", kStateNotSelected, kComponentUserOption);
  Record* hidden = Component(L"Runtime", kStateSelected, 0);
  Record* nameless = Component(L"", kStateSelected, kComponentUserOption);
  AddTop(*product_, *parent);
  AddTop(*product_, *hidden);
  AddTop(*product_, *nameless);
  // Help hangs below Main and not below the product, so saving has to descend the tree to reach
  // it.
  AddChild(*parent, *child);
  Index();
  WriteDword(L"Runtime", 3);  // written by an older run
  WriteDword(L"Other", 2);    // not a component of this database

  SaveComponentStates(db());
  EXPECT_EQ(ReadState(L"Main"), kStateSelectedFixed);
  EXPECT_EQ(ReadState(L"Help"), kStateNotSelected);
  // Runtime is a component but not a user option, so its old value is deleted. Other names no
  // component here and must be left alone, and the nameless component must not end up in the
  // default value.
  EXPECT_EQ(ReadState(L"Runtime"), -1);
  EXPECT_EQ(ReadState(L"Other"), 2);
  EXPECT_EQ(ReadState(L""), -1);
}

TEST_F(ProductStateTest, RememberedSelectionsAreReadBackClamped) {
  Prepare();
  struct Case {
    const wchar_t* name;
    uint32_t flags;
    const wchar_t* condition;
    int32_t start;
    long long stored;  // -1: no value; -2: a string value
    int32_t expected;
  };
  // Stored numbers are held to the range 0 to 4: 7 becomes 4, and 0xFFFFFFFF also becomes 4, which
  // a signed reading as -1 would miss. A component with a condition, one that is no user option,
  // and one whose stored value is missing or a text keep the selection they started with.
  const Case cases[] = {
      {L"Seven", kComponentUserOption, L"", kStateSelected, 7, kStateSelectedFixed},
      {L"Huge", kComponentUserOption, L"", kStateSelected, 0xFFFFFFFFll, kStateSelectedFixed},
      {L"Deselected", kComponentUserOption, L"", kStateSelected, 2, kStateNotSelected},
      {L"Zero", kComponentUserOption, L"", kStateSelected, 0, kStateNotAvailable},
      {L"Conditioned", kComponentUserOption, L"1", kStateSelected, 2, kStateSelected},
      {L"NoOption", 0, L"", kStateSelected, 2, kStateSelected},
      {L"Unstored", kComponentUserOption, L"", kStateNotSelected, -1, kStateNotSelected},
      {L"Text", kComponentUserOption, L"", kStateSelected, -2, kStateSelected},
  };
  Record* first = nullptr;
  std::vector<Record*> components;
  for (const Case& c : cases) {
    Record* component = Component(c.name, c.start, c.flags);
    Set(*component, rec::cmp9::Condition, std::wstring(c.condition));
    if (!first) {
      // The first component goes to the top and the rest below it, so the loading too has to work
      // through child links.
      AddTop(*product_, *component);
      first = component;
    } else {
      AddChild(*first, *component);
    }
    components.push_back(component);
  }
  Index();
  LoadComponentStates(db());  // no "States" key yet: nothing changes
  for (size_t i = 0; i < components.size(); ++i) EXPECT_EQ(Selection(*components[i]), cases[i].start);
  EXPECT_TRUE(Lines(0x7002A).empty());

  for (const Case& c : cases) {
    if (c.stored >= 0) WriteDword(c.name, static_cast<DWORD>(c.stored));
    if (c.stored == -2) {
      HKEY key = CreateIn(HKEY_CURRENT_USER, 0, subkey_ + L"\\States");
      // Four bytes are the character and its terminating zero, two bytes each.
      RegSetValueExW(key, c.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"2"), 4);
      RegCloseKey(key);
    }
  }
  LoadComponentStates(db());
  for (size_t i = 0; i < components.size(); ++i) {
    EXPECT_EQ(Selection(*components[i]), cases[i].expected) << testing::Utf8(cases[i].name);
  }
  std::vector<std::string> lines = Lines(0x7002A);
  // Only Seven, Huge, Deselected and Zero change, and each changed component gives one line with
  // its name, the old and the new state.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Seven|3|4"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Huge|3|4"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Zero|3|0"), lines.end());
}

TEST_F(ProductStateTest, SavedSelectionsAreTheOnesReadBack) {
  Prepare();
  Record* a = Component(L"Docs", kStateNotSelected, kComponentUserOption);
  Record* b = Component(L"Samples", kStateSelected, kComponentUserOption);
  AddTop(*product_, *a);
  AddTop(*product_, *b);
  Index();
  SaveComponentStates(db());
  // The two selections are exchanged after saving, so the expected states can only come back from
  // the registry.
  Set(*a, rec::cmp9::Selection, kStateSelected);
  Set(*b, rec::cmp9::Selection, kStateNotSelected);
  LoadComponentStates(db());
  EXPECT_EQ(Selection(*a), kStateNotSelected);
  EXPECT_EQ(Selection(*b), kStateSelected);
}

// At start-up the hook of the predefined symbols fills the run's archive
// path, and 524 VezPath with it, from an installed product's key.
TEST_F(ProductStateTest, StartUpTakesTheRecordedArchivePath) {
  Prepare();
  Index();
  ASSERT_TRUE(SaveArchivePath(db(), L"D:\\installed from.vez"));
  StartupSymbolFacts facts;
  // InitSymbols reaches the product key only through this hook.
  facts.loadArchivePath = LoadArchivePath;
  InitSymbols(db(), facts);
  EXPECT_EQ(facts.archivePath, L"D:\\installed from.vez");
  EXPECT_EQ(SymbolText(kSymbolArchivePath), L"D:\\installed from.vez");

  StartupSymbolFacts given;
  given.archivePath = L"E:\\named.vez";
  given.loadArchivePath = LoadArchivePath;
  // A path given at the start wins over the recorded one and still reaches the symbol, which
  // LoadArchivePath alone would leave empty.
  InitSymbols(db(), given);
  EXPECT_EQ(given.archivePath, L"E:\\named.vez");
  EXPECT_EQ(SymbolText(kSymbolArchivePath), L"E:\\named.vez");
}

// An add-on enters itself into its main product's "AddOns" list and takes
// itself out again; the main product reads the list under its own key.
TEST_F(ProductStateTest, AddOnsEnterAndLeaveTheMainProductsList) {
  Prepare(L"HKEY_CURRENT_USER", kProductAddOn);  // 411 is the main product's key as well
  Symbol(L"UninstallMainRegPath", path_, 450);
  Record* uninstallKey = Symbol(L"UninstallKey", L"{ADD-ON-ONE}", 410);
  Index();
  const std::wstring addOnsPath = path_ + L"\\AddOns";
  EXPECT_TRUE(ProductAddOns(db()).empty());  // no key yet

  ASSERT_EQ(RegisterAddOn(db()), 0u);
  // Changing the name and the key of the one product record lets it act as a second add-on, and
  // the first entry must survive beside it.
  Set(*product_, rec::inst::ProductKeyName, std::wstring(L"Second Add-on"));
  SetSymbolValue(uninstallKey, L"{ADD-ON-TWO}");
  ASSERT_EQ(RegisterAddOn(db()), 0u);
  ASSERT_EQ(Lines(0x7401F).size(), 2u);
  EXPECT_EQ(Lines(0x7401F)[0], Expected({addOnsPath, L"Test Product", L"{ADD-ON-ONE}"}));
  {
    HKEY key = CreateIn(HKEY_CURRENT_USER, 0, subkey_ + L"\\AddOns");
    DWORD number = 5;  // not a string: not an add-on entry
    RegSetValueExW(key, L"Odd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(key);
  }
  std::vector<AddOnEntry> entries = ProductAddOns(db());
  std::vector<std::wstring> listed;
  for (const AddOnEntry& entry : entries) listed.push_back(entry.name + L"=" + entry.key);
  std::sort(listed.begin(), listed.end());  // the registry's order is its own
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"Second Add-on={ADD-ON-TWO}", L"Test Product={ADD-ON-ONE}"}));

  // The record still carries the second name, so that entry goes and the first one stays. The
  // repeated call finds nothing and traces 2 instead of 0.
  UnregisterAddOn(db());
  UnregisterAddOn(db());  // already gone
  ASSERT_EQ(Lines(0x7401D).size(), 2u);
  EXPECT_EQ(Lines(0x7401D)[0], Expected({addOnsPath, L"Second Add-on", L"0"}));
  EXPECT_EQ(Lines(0x7401D)[1], Expected({addOnsPath, L"Second Add-on", L"2"}));
  entries = ProductAddOns(db());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, L"Test Product");
}

TEST_F(ProductStateTest, OnlyAnAddOnTouchesTheList) {
  Prepare();
  Symbol(L"UninstallMainRegPath", path_, 450);
  Symbol(L"UninstallKey", L"{ADD-ON}", 410);
  Index();
  // Without the add-on flag both calls succeed without effect: no key is created and nothing is
  // traced, although 450 names a valid path.
  EXPECT_EQ(RegisterAddOn(db()), 0u);
  UnregisterAddOn(db());
  EXPECT_FALSE(KeyIn(HKEY_CURRENT_USER, subkey_, 0));
  EXPECT_TRUE(Lines(0x7401F).empty());
  EXPECT_TRUE(Lines(0x7401D).empty());
}

TEST_F(ProductStateTest, AnAddOnListThatCannotOpenFails) {
  Product(kProductAddOn);
  Symbol(L"UninstallMainRegPath", L"HKEY_NOWHERE\\Main", 450);
  Index();
  EXPECT_EQ(RegisterAddOn(db()), 3u);
  ASSERT_EQ(Lines(0x7C003).size(), 1u);
  // The traced path includes "AddOns", the key that the registration tries to open, and not just
  // the main product's key.
  EXPECT_EQ(Lines(0x7C003)[0], "HKEY_NOWHERE\\Main\\AddOns|3");
  UnregisterAddOn(db());  // silently nothing
  EXPECT_TRUE(Lines(0x7401D).empty());
}

// A per-machine main product whose key lies in the 32-bit view receives the
// entry there, whatever view the add-on asks for first.
TEST_F(ProductStateTest, TheAddOnEntryLandsInTheMainKeysView) {
  Prepare(L"HKEY_LOCAL_MACHINE", kProductAddOn);
  Symbol(L"UninstallMainRegPath", path_, 450);
  Symbol(L"UninstallKey", L"{ADD-ON}", 410);
  Index();
  // Made before the registration, because the place of this key decides the view of the entry.
  RegCloseKey(CreateIn(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, subkey_));
  ASSERT_EQ(RegisterAddOn(db()), 0u);
  EXPECT_TRUE(KeyIn(HKEY_LOCAL_MACHINE, subkey_ + L"\\AddOns", KEY_WOW64_32KEY));
  // Checks the product key itself and not just "AddOns": a list created in the wrong view would
  // bring a second main key with it.
  EXPECT_FALSE(KeyIn(HKEY_LOCAL_MACHINE, subkey_, KEY_WOW64_64KEY));
  // Reading has to follow the key into the 32-bit view as well, or the list would appear empty.
  ASSERT_EQ(ProductAddOns(db()).size(), 1u);
  EXPECT_EQ(ProductAddOns(db())[0].key, L"{ADD-ON}");
}

}  // namespace
}  // namespace vel
