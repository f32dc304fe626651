// The install items a project names by high-level keys ([[folders]],
// [[shortcuts]], [[registry]], [[ini]], [[environment]]) read back from a
// built package with every field they set, and the assembly components; the
// uninstall entry's flags and display values; and the messages of bad input,
// each with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/record_ids.h"
#include "builder_test_support.h"
#include "containers/record_types.h"
#include "runtime/runtime_context.h"

namespace vel::builder {
namespace {

using testing::ScratchFolder;

// Seven lines; what a case appends starts at line 8.
const char* const kProduct = R"([product]
name = "Items"
version = "2.5.1234"
publisher = "Example Ltd"
product_code = "{11111111-2222-3333-4444-555555555555}"
default_folder = "<ProgramFilesFolder>\\Items"
languages = [1033, 1031]
)";

// Two components with one file each.
const char* const kComponents = R"(
[[components]]
name = "Program"
folder = "<INSTALLDIR>\\bin"
[[components.files]]
source = "payload/Demo.exe"

[[components]]
name = "Docs"
folder = "<INSTALLDIR>\\docs"
[[components.files]]
source = "payload/readme.txt"
)";

// A record's id follows from its type tag and its name alone, so a test can work out the id of any
// record and any reference between records without reading the package first. Taking the tag as an
// array reference keeps its length for MakeTag.
template <size_t N>
uint64_t Id(const char (&tag)[N], const std::wstring& name) {
  return DeriveRecordId(MakeTag(tag), name);
}

// Build makes a package and reads it back into contents_; the lookup helpers then work on that
// database. Records are handed out as pointers into it, so they must be fetched again after each
// further Build. Project, payload and Setup.exe all lie in the one scratch folder.
class ItemsPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    // The builder takes the payload as plain bytes, so a short text is enough even under the name
    // of a program.
    dir_.Write(L"payload\\Demo.exe", "not really a program");
    dir_.Write(L"payload\\readme.txt", "read me");
  }
  void TearDown() override { RuntimeShutdown(); }

  // Builds; the message without the scratch folder, or "(built)" with the package read back.
  std::string Build(const std::string& text) {
    dir_.Write(L"project.toml", text);
    BuildOptions options;
    options.projectPath = dir_ / L"project.toml";
    options.outputPath = dir_ / L"Setup.exe";
    options.runtimePath = testing::SelfPath();
    BuildReport report;
    std::wstring message;
    if (BuildPackage(options, report, message)) {
      std::string out = WideToUtf8(message);
      std::string prefix = WideToUtf8(dir_.path());
      // All occurrences are removed, not just the first, because a message may name more than one
      // path. The scratch path ends with a backslash, so "project.toml:20:1: ..." remains.
      for (size_t at; (at = out.find(prefix)) != std::string::npos;) out.replace(at, prefix.size(), "");
      return out;
    }
    // Starting from an empty object makes sure that nothing of an earlier Build in the same test
    // can answer a later lookup.
    contents_ = PackageContents{};
    // The prefix keeps a package that was built but cannot be read apart both from "(built)" and
    // from the builder's own messages.
    if (ReadPackage(options.outputPath, {}, contents_, message)) return "(unreadable) " + WideToUtf8(message);
    return "(built)";
  }
  // There is a database only after Build returned "(built)", so tests assert that result before
  // they look anything up.
  SetupDatabase& db() { return *contents_.database; }
  template <size_t N>
  Record* Find(const char (&tag)[N], const std::wstring& name) { return FindRecord(db(), Id(tag, name), MakeTag(tag)); }
  // The product record is named by the product code, which therefore has to match the one in
  // kProduct.
  Record* Product() { return Find("inst", L"{11111111-2222-3333-4444-555555555555}"); }
  Record* Symbol(const std::wstring& name) { return Find("symb", name); }
  std::wstring SymbolText(const std::wstring& name) {
    Record* s = Symbol(name);
    // A variable that does not exist gives a marker text, so the comparison in the test fails with
    // a readable value.
    return s ? Get(*s, rec::symb::Value).defaultText : L"<missing>";
  }

  // The insi fields of an item.
  void ExpectItem(Record* r, std::vector<uint64_t> owners, int32_t install, int32_t remove) {
    ASSERT_NE(r, nullptr);
    // The lists are compared element by element, so the expected owners must be in ascending order
    // of id. Tests with two component ids sort them first; in {0, program} the 0 is in front
    // anyway.
    EXPECT_EQ(Get(*r, rec::insi::ComponentRefs), owners);
    EXPECT_EQ(Get(*r, rec::insi::InstallAction), install);
    EXPECT_EQ(Get(*r, rec::insi::RemoveAction), remove);
    // The builder leaves the state and the flags at zero whatever the project says, which is why
    // they are not parameters.
    EXPECT_EQ(Get(*r, rec::insi::InstallState), 0);
    EXPECT_EQ(Get(*r, rec::insi::ItemFlags), 0u);
  }

  // The files of an assembly component: a manifest, its catalog and a DLL.
  void WriteAssemblyFiles() {
    dir_.Write(L"sxs\\Demo.manifest", "<assembly/>");
    dir_.Write(L"sxs\\Demo.cat", "catalog");
    dir_.Write(L"sxs\\Demo.dll", "not really a DLL");
  }
  // A file record is named by its target path in the installation, not by its source in the
  // project folder.
  Record* FileAt(const std::wstring& target) { return FindRecord(db(), Id("file", target), rec::file::kTag); }

  ScratchFolder dir_;
  PackageContents contents_;
};

// An item without a `component` key has the single owner 0, which stands for the product as a
// whole.
const std::vector<uint64_t> kProductWide = {0};

TEST_F(ItemsPackage, FoldersGetTheirRecordsAndRemovalRules) {
  ASSERT_EQ(Build(std::string(kProduct) + kComponents + R"(
[[folders]]
path = "<INSTALLDIR>\\logs\\old"
remove = "all"
component = "Program"

[[folders]]
path = "<INSTALLDIR>\\bin"
remove = "files"

[[folders]]
path = "<TempFolder>\\items-scratch"
temporary = true
component = ["Program", "Docs"]

[[folders]]
path = "<CommonAppDataFolder>"
remove = "never"
)"),
            "(built)");
  uint64_t program = Id("cmp9", L"Program"), docs = Id("cmp9", L"Docs");
  std::vector<uint64_t> both = {program, docs};
  // Ids are derived from names, so their order does not follow the alphabet or the project;
  // sorting gives the order the record holds.
  std::sort(both.begin(), both.end());
  // Every folder on the way gets a record; the named one carries the rule.
  Record* logs = Find("fldr", L"<INSTALLDIR>\\logs");
  Record* old = Find("fldr", L"<INSTALLDIR>\\logs\\old");
  Record* install = Find("fldr", L"<INSTALLDIR>");
  // The project never names this folder. It exists because "old" lies below it, takes that entry's
  // owner, and gets the mild rule -1 (if_empty) instead of the -3 (all) of its child.
  ExpectItem(logs, {program}, 1, -1);
  ExpectItem(old, {program}, 1, -3);
  // The chain runs from old to logs to <INSTALLDIR>, each record holding the id of the one above
  // it.
  EXPECT_EQ(Get(*old, rec::fldr::ParentRef), Id("fldr", L"<INSTALLDIR>\\logs"));
  EXPECT_EQ(Get(*logs, rec::fldr::ParentRef), Id("fldr", L"<INSTALLDIR>"));
  EXPECT_EQ(Get(*old, rec::fldr::FolderFlags), 0u);
  // The path field stays empty in the package, because the folder is described by the variable in
  // FolderSymbol.
  EXPECT_EQ(Get(*old, rec::fldr::FolderPath), L"");
  // A folder of its own gets a variable whose value is the folder text.
  std::wstring symbol = Get(*old, rec::fldr::FolderSymbol);
  EXPECT_EQ(SymbolText(symbol), L"<INSTALLDIR>\\logs\\old");
  ASSERT_NE(install, nullptr);
  // A folder that is nothing but one variable uses that variable directly, so none is made for it.
  EXPECT_EQ(Get(*install, rec::fldr::FolderSymbol), L"INSTALLDIR");
  EXPECT_EQ(Get(*install, rec::insi::RemoveAction), -1);
  // A product-wide rule joins the owners the folder has from its files.
  Record* bin = Find("fldr", L"<INSTALLDIR>\\bin");
  ASSERT_NE(bin, nullptr);
  std::vector<uint64_t> binOwners = {0, program};
  // The entry names no component, which adds owner 0 to the Program component that installs a file
  // there. Its rule "files" is code -2.
  ExpectItem(bin, binOwners, 1, -2);
  Record* scratch = Find("fldr", L"<TempFolder>\\items-scratch");
  // The entry gives no `remove`, so the default if_empty applies (-1). Both named components own
  // the folder.
  ExpectItem(scratch, both, 1, -1);
  // Bit 0 is what `temporary = true` sets; the folder "old" above has no flags.
  EXPECT_EQ(Get(*scratch, rec::fldr::FolderFlags), 1u);
  EXPECT_EQ(Get(*scratch, rec::fldr::ParentRef), 0u);  // the system's folder gets no record
  // A folder of the system named alone is created when missing but never removed.
  Record* common = Find("fldr", L"<CommonAppDataFolder>");
  // No removal rule but "never" gives 0 here.
  ExpectItem(common, kProductWide, 1, 0);
  EXPECT_EQ(Get(*common, rec::fldr::FolderSymbol), L"CommonAppDataFolder");
}

TEST_F(ItemsPackage, ShortcutsPointAtFilesFromTheirFolders) {
  ASSERT_EQ(Build(std::string(kProduct) + kComponents + R"(
[[shortcuts]]
name = { default = "Items", de-DE = "Elemente" }
target = "<INSTALLDIR>\\bin\\Demo.exe"
arguments = "--start"
working_folder = "<INSTALLDIR>"
icon = "<INSTALLDIR>/bin/Demo.exe"
icon_index = 2
show = "maximized"
description = { default = "Starts Items", 1031 = "Startet Items" }
subfolder = "Items"
run_as_admin = true
component = "Program"

[[shortcuts]]
name = "Read me"
target = "<INSTALLDIR>\\docs\\readme.txt"
location = "desktop"
show = "minimized"

[[shortcuts]]
name = "Web site"
target = "https://example.com/items"
folder = "<INSTALLDIR>\\links"
component = "Docs"
)"),
            "(built)");
  uint64_t program = Id("cmp9", L"Program"), docs = Id("cmp9", L"Docs");
  // The name of a shortcut record is its folder, a backslash and the default name. Without
  // `location` the folder is the common program menu, here extended by subfolder "Items", and the
  // shortcut itself is called "Items" too.
  Record* menu = Find("shct", L"<CommonProgramMenuFolder>\\Items\\Items");
  ExpectItem(menu, {program}, 1, -1);
  EXPECT_EQ(Get(*menu, rec::shct::FolderRef), Id("fldr", L"<CommonProgramMenuFolder>\\Items"));
  // The project writes this icon path with forward slashes. It must still find the file record,
  // whose name uses backslashes.
  EXPECT_EQ(Get(*menu, rec::shct::IconFileRef), Id("file", L"<INSTALLDIR>\\bin\\Demo.exe"));
  // A translation may be keyed by a language name or by its number: "de-DE" here and 1031 in the
  // description below both end up under 1031.
  EXPECT_EQ(Get(*menu, rec::shct::ShortcutName), (LocalizedText{L"Items", {{1031, L"Elemente"}}}));
  EXPECT_EQ(Get(*menu, rec::shct::ShortcutDescription), (LocalizedText{L"Starts Items", {{1031, L"Startet Items"}}}));
  EXPECT_EQ(Get(*menu, rec::shct::Arguments), (LocalizedText{L"--start", {}}));
  EXPECT_EQ(Get(*menu, rec::shct::LinkTarget), L"<INSTALLDIR>\\bin\\Demo.exe");
  EXPECT_EQ(Get(*menu, rec::shct::WorkingDirectory), L"<INSTALLDIR>");
  // Empty in the package, like the path fields of folders and registry keys.
  EXPECT_EQ(Get(*menu, rec::shct::ShortcutPath), L"");
  EXPECT_EQ(Get(*menu, rec::shct::IconIndex), 2);
  EXPECT_EQ(Get(*menu, rec::shct::ShowCommand), SW_SHOWMAXIMIZED);
  // Bit 0 comes from `run_as_admin = true`; the desktop shortcut below lacks the key and has 0.
  EXPECT_EQ(Get(*menu, rec::shct::ShortcutFlags), 1u);
  // The program group is the package's (removed when empty); the Start menu is the system's.
  Record* group = Find("fldr", L"<CommonProgramMenuFolder>\\Items");
  ExpectItem(group, {program}, 1, -1);
  EXPECT_EQ(Get(*group, rec::fldr::ParentRef), 0u);
  // The shortcut refers to the group "Items", so the menu folder above it needs no record, and the
  // group's parent is 0. This differs from the desktop below, where the shortcut lies directly in
  // the system's folder.
  EXPECT_EQ(Find("fldr", L"<CommonProgramMenuFolder>"), nullptr);

  Record* desktop = Find("shct", L"<CommonDesktopFolder>\\Read me");
  ExpectItem(desktop, kProductWide, 1, -1);
  EXPECT_EQ(Get(*desktop, rec::shct::IconFileRef), 0u);
  // "minimized" means the Windows command that shows the window minimized without making it
  // active.
  EXPECT_EQ(Get(*desktop, rec::shct::ShowCommand), SW_SHOWMINNOACTIVE);
  EXPECT_EQ(Get(*desktop, rec::shct::ShortcutFlags), 0u);
  EXPECT_EQ(Get(*desktop, rec::shct::WorkingDirectory), L"");
  // A shortcut needs a folder record to refer to, so the desktop gets one although the system owns
  // it. Removal code 0 protects it, while the shortcut in it still goes with -1.
  Record* desktopFolder = Find("fldr", L"<CommonDesktopFolder>");
  ExpectItem(desktopFolder, kProductWide, 1, 0);  // never removed
  EXPECT_EQ(Get(*desktop, rec::shct::FolderRef), desktopFolder->id);

  Record* web = Find("shct", L"<INSTALLDIR>\\links\\Web site");
  ExpectItem(web, {docs}, 1, -1);
  // An address is taken over unchanged as the target and is not looked for among the package's
  // files.
  EXPECT_EQ(Get(*web, rec::shct::LinkTarget), L"https://example.com/items");
  EXPECT_EQ(Get(*web, rec::shct::ShowCommand), SW_SHOWNORMAL);
  // The folder exists only for this shortcut, so it takes the shortcut's owner and the default
  // rule.
  ExpectItem(Find("fldr", L"<INSTALLDIR>\\links"), {docs}, 1, -1);
}

TEST_F(ItemsPackage, RegistryEntriesMakeKeysAndValues) {
  ASSERT_EQ(Build(std::string(kProduct) + kComponents + R"(
[[registry]]
root = "HKLM"
key = "Software\\Example\\Items"
name = "InstallPath"
data = "<INSTALLDIR>"
component = "Program"

[[registry]]
root = "HKEY_LOCAL_MACHINE"
key = "Software/Example/Items"
name = "LicenseKey"
data = "ABCD-1234"
hidden = true
remove = "delete_if_unchanged"

[[registry]]
root = "hkcu"
key = "Software\\Example\\Items"
name = "Port"
type = "dword"
data = 0xFFFFFFFF
operation = "set_if_absent"

[[registry]]
root = "HKCU"
key = "Software\\Example\\Items"
name = "Big"
type = "qword"
data = 5000000000

[[registry]]
root = "HKCU"
key = "Software\\Example\\Items"
name = "Paths"
type = "multi"
data = ["<INSTALLDIR>", "C:\\x"]
operation = "append"

[[registry]]
root = "HKCU"
key = "Software\\Example\\Items"
name = "Blob"
type = "binary"
data = "01a0 ff"

[[registry]]
root = "HKEY_ALL_USERS"
key = "Software\\Example\\Items"
type = "expand"
data = "%SystemRoot%\\items"
operation = "update"
view = 32

[[registry]]
root = "HKCU"
key = "Software\\Example"
key_remove = "all"
component = "Docs"

[[registry]]
root = "HKCU"
key = "Software\\Example\\Items"
name = "Search"
data = "<INSTALLDIR>\\bin"
operation = "prepend"
separator = ","
key_remove = "values"
)"),
            "(built)");
  uint64_t program = Id("cmp9", L"Program"), docs = Id("cmp9", L"Docs");
  // Keys: one record per path and view, the path in a variable of its own.
  struct KeyCase {
    // The lookup name and the path differ only when a view is given: `view = 32` adds "|32" to the
    // name, so the same path in another view would be a record of its own. In the record that view
    // is stored as code 5.
    std::wstring name;
    std::wstring path;
    int32_t view;
    int32_t remove;
    std::vector<uint64_t> owners;
  } keys[] = {
      {L"HKEY_LOCAL_MACHINE\\Software\\Example\\Items", L"HKEY_LOCAL_MACHINE\\Software\\Example\\Items", 0, -1, {0, program}},
      {L"HKEY_CURRENT_USER\\Software\\Example\\Items", L"HKEY_CURRENT_USER\\Software\\Example\\Items", 0, -2, kProductWide},
      {L"HKEY_ALL_USERS\\Software\\Example\\Items|32", L"HKEY_ALL_USERS\\Software\\Example\\Items", 5, -1, kProductWide},
      {L"HKEY_CURRENT_USER\\Software\\Example", L"HKEY_CURRENT_USER\\Software\\Example", 0, -3, {docs}},
  };
  // Entries for one key share one record. HKLM with backslashes and HKEY_LOCAL_MACHINE with
  // slashes name the same key, so its owners are 0 and Program. For the HKCU key only the last
  // entry gives key_remove = "values", and that rule (-2) holds for the shared record.
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(WideToUtf8(k.name));
    Record* key = Find("regk", k.name);
    std::vector<uint64_t> owners = k.owners;
    // The table lists owners in reading order, while the record keeps them ascending.
    std::sort(owners.begin(), owners.end());
    ExpectItem(key, owners, 1, k.remove);
    // As with folders, the path is held by a variable and the path field of the record stays
    // empty.
    EXPECT_EQ(SymbolText(Get(*key, rec::regk::KeySymbol)), k.path);
    EXPECT_EQ(Get(*key, rec::regk::KeyPath), L"");
    EXPECT_EQ(Get(*key, rec::regk::RegistryView), k.view);
    EXPECT_EQ(Get(*key, rec::regk::ResolvedView), 0);
  }
  // Values: the value model's codes, the text encoding of each type.
  const wchar_t kSep = 0x1F;
  // The install codes are 5 for set, 4 for append, 3 for prepend, 2 for update and 1 for
  // set_if_absent. Without a `remove` key the removal code follows from the operation: -3 for set,
  // -1 for the list operations, -4 for update and -2 for set_if_absent. The hidden value asks for
  // delete_if_unchanged itself and gets -2 that way.
  struct ValueCase {
    std::wstring key;
    std::wstring name;
    uint32_t type;
    std::wstring text;
    int32_t install, remove;
    uint32_t separator;
    std::vector<uint64_t> owners;
  } values[] = {
      {L"HKEY_LOCAL_MACHINE\\Software\\Example\\Items", L"InstallPath", REG_SZ, L"<INSTALLDIR>", 5, -3, 0, {program}},
      {L"HKEY_LOCAL_MACHINE\\Software\\Example\\Items", L"LicenseKey", REG_SZ, L"(hidden)", 5, -2, 0, kProductWide},
      {L"HKEY_CURRENT_USER\\Software\\Example\\Items", L"Port", REG_DWORD, L"4294967295", 1, -2, 0, kProductWide},
      {L"HKEY_CURRENT_USER\\Software\\Example\\Items", L"Big", REG_QWORD, L"5000000000", 5, -3, 0, kProductWide},
      {L"HKEY_CURRENT_USER\\Software\\Example\\Items", L"Paths", REG_MULTI_SZ, std::wstring(L"<INSTALLDIR>") + kSep + L"C:\\x",
       4, -1, 0x1F, kProductWide},
      {L"HKEY_CURRENT_USER\\Software\\Example\\Items", L"Blob", REG_BINARY, L"01 A0 FF", 5, -3, 0, kProductWide},
      {L"HKEY_ALL_USERS\\Software\\Example\\Items|32", L"", REG_EXPAND_SZ, L"%SystemRoot%\\items", 2, -4, 0, kProductWide},
      {L"HKEY_CURRENT_USER\\Software\\Example\\Items", L"Search", REG_SZ, L"<INSTALLDIR>\\bin", 3, -1, L',', kProductWide},
  };
  // Texts are stored in one fixed form per type: 0xFFFFFFFF becomes the decimal 4294967295, "01a0
  // ff" becomes "01 A0 FF", and the strings of a multi value are joined with the character 0x1F.
  for (const ValueCase& v : values) {
    SCOPED_TRACE(WideToUtf8(v.name));
    // The name is the key's name, a bar and the value's name. The default value has an empty name,
    // so its record name ends with a bar: "...\Items|32|".
    Record* value = Find("regv", v.key + L"|" + v.name);
    ExpectItem(value, v.owners, v.install, v.remove);
    EXPECT_EQ(Get(*value, rec::regv::KeyRef), Id("regk", v.key));
    EXPECT_EQ(Get(*value, rec::regv::ValueType), v.type);
    EXPECT_EQ(Get(*value, rec::regv::PreInstallType), 0u);
    EXPECT_EQ(Get(*value, rec::sysx::SysFlags), 0u);
    // Only list operations carry a separator: 0x1F for a multi value, the project's comma for
    // "Search", and 0 for the others.
    EXPECT_EQ(Get(*value, rec::sysx::ListSeparator), v.separator);
    EXPECT_EQ(Get(*value, rec::sysx::ItemName), (LocalizedText{v.name, {}}));
    EXPECT_EQ(Get(*value, rec::sysx::PreInstallValue), L"");
    std::wstring text = Get(*value, rec::sysx::ValueText).defaultText;
    if (v.text != L"(hidden)") {
      EXPECT_EQ(text, v.text);
      continue;
    }
    // A hidden value refers to a hidden variable that holds it.
    ASSERT_EQ(text.front(), L'<');
    // The text has the form "<name>"; cutting the first and the last character leaves the name
    // under which the variable is found.
    Record* holder = Symbol(text.substr(1, text.size() - 2));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Get(*holder, rec::symb::Value).defaultText, L"ABCD-1234");
    // Bit 0x10 marks the variable as hidden.
    EXPECT_NE(Get(*holder, rec::symb::SymbolFlags) & 0x10u, 0u);
  }
  // The readable listing of the package must not show what a hidden value holds, although the
  // database itself contains it.
  EXPECT_EQ(FormatPackage(contents_).find(L"ABCD-1234"), std::wstring::npos);
}

TEST_F(ItemsPackage, IniValuesAndEnvironmentVariables) {
  ASSERT_EQ(Build(std::string(kProduct) + kComponents + R"(
[[ini]]
file = "<INSTALLDIR>\\items.ini"
section = { default = "Settings", de-DE = "Einstellungen" }
key = "Language"
value = "<UILangID>"
component = "Program"

[[ini]]
file = "<WindowsFolder>\\win.ini"
section = "Items"
key = "Empty"
value = ""
operation = "set_if_absent"

[[ini]]
file = "<INSTALLDIR>\\items.ini"
section = "Settings"
key = "Plugins"
value = "items"
operation = "append"
remove = "keep"

[[environment]]
name = "ITEMS_HOME"
value = "<INSTALLDIR>"
scope = "user"
component = "Docs"

[[environment]]
name = "PATH"
value = "<INSTALLDIR>\\bin"
operation = "append"

[[environment]]
name = "ITEMS_MODE"
value = "full"
operation = "update"
)"),
            "(built)");
  uint64_t program = Id("cmp9", L"Program"), docs = Id("cmp9", L"Docs");
  // The record name is made of file, default section and key, joined by bars. The German section
  // name is no part of it, so a translation does not change the id.
  Record* language = Find("iniv", L"<INSTALLDIR>\\items.ini|Settings|Language");
  ExpectItem(language, {program}, 5, -3);
  EXPECT_EQ(Get(*language, rec::iniv::IniFile), (LocalizedText{L"<INSTALLDIR>\\items.ini", {}}));
  // The section is a text per language, so setups in English and German write the key into
  // sections of different names.
  EXPECT_EQ(Get(*language, rec::iniv::IniSection), (LocalizedText{L"Settings", {{1031, L"Einstellungen"}}}));
  EXPECT_EQ(Get(*language, rec::sysx::ItemName), (LocalizedText{L"Language", {}}));
  EXPECT_EQ(Get(*language, rec::sysx::ValueText), (LocalizedText{L"<UILangID>", {}}));
  EXPECT_EQ(Get(*language, rec::sysx::SysFlags), 0u);
  // A plain set needs no separator; "Plugins" below appends and therefore has one.
  EXPECT_EQ(Get(*language, rec::sysx::ListSeparator), 0u);
  // An empty value is written as "~": a key with nothing after "=".
  Record* empty = Find("iniv", L"<WindowsFolder>\\win.ini|Items|Empty");
  // set_if_absent gives 1 and, without a `remove` key, -2, the same pair as for registry values.
  ExpectItem(empty, kProductWide, 1, -2);
  EXPECT_EQ(Get(*empty, rec::sysx::ValueText), (LocalizedText{L"~", {}}));
  Record* plugins = Find("iniv", L"<INSTALLDIR>\\items.ini|Settings|Plugins");
  // `remove = "keep"` gives 0 and so overrides the -1 that append would have brought along.
  ExpectItem(plugins, kProductWide, 4, 0);
  // The project names no separator, so the default for INI lists applies, a comma. Environment
  // lists use a semicolon instead, as PATH shows below.
  EXPECT_EQ(Get(*plugins, rec::sysx::ListSeparator), static_cast<uint32_t>(L','));

  // The id starts with the scope, so a user variable and a system variable of one name are two
  // records. Without `scope` the variable is the system's; "user" shows as 0x2 in the flags.
  struct VariableCase {
    std::wstring id;
    std::wstring name;
    std::wstring value;
    uint32_t flags;
    int32_t install, remove;
    uint32_t separator;
    std::vector<uint64_t> owners;
  } variables[] = {
      {L"user:ITEMS_HOME", L"ITEMS_HOME", L"<INSTALLDIR>", 0x2, 5, -3, 0, {docs}},
      {L"system:PATH", L"PATH", L"<INSTALLDIR>\\bin", 0, 4, -1, L';', kProductWide},
      {L"system:ITEMS_MODE", L"ITEMS_MODE", L"full", 0, 2, -4, 0, kProductWide},
  };
  for (const VariableCase& v : variables) {
    SCOPED_TRACE(WideToUtf8(v.id));
    Record* variable = Find("evar", v.id);
    ExpectItem(variable, v.owners, v.install, v.remove);
    EXPECT_EQ(Get(*variable, rec::sysx::ItemName), (LocalizedText{v.name, {}}));
    // The value keeps its <...> references as text, since the folder is not known before the setup
    // runs.
    EXPECT_EQ(Get(*variable, rec::sysx::ValueText), (LocalizedText{v.value, {}}));
    EXPECT_EQ(Get(*variable, rec::sysx::SysFlags), v.flags);
    EXPECT_EQ(Get(*variable, rec::sysx::ListSeparator), v.separator);
    EXPECT_EQ(Get(*variable, rec::evar::PreInstallType), 0u);
  }
}

// The uninstall entry: which commands it gets (ProductFlags bits 0, 1 and 9,
// bit 28 for the package's own archive) and its display values.
TEST_F(ItemsPackage, UninstallEntryFlagsAndValues) {
  // The same character 0x1F that joins multi strings in registry values separates the name=value
  // entries here.
  const wchar_t sep = 0x1F;
  auto join = [&](std::initializer_list<const wchar_t*> entries) {
    std::wstring out;
    // The separator goes in front of each entry but the first, which is recognised by the text
    // still being empty.
    for (const wchar_t* e : entries) out += (out.empty() ? L"" : std::wstring(1, sep)) + e;
    return out;
  };
  // The name and version refer to variables of the setup, while the publisher is written out. The
  // order counts, because the whole string is compared.
  const std::wstring base = join({L"DisplayName=<ProductName>", L"DisplayVersion=<ProductVersion>", L"Publisher=Example Ltd",
                                  L"DisplayIcon=<VelProductFolder>\\Setup.exe"});
  struct Case {
    const char* what;
    std::string product;  // keys added to [product]
    std::string rest;
    // The default 0x10000003 is bits 0 and 1 plus bit 28. A `flags` key replaces the defaults and
    // the single keys are applied on top: 0x820 with modify_path gives 0x820 + 0x200 = 0xA20, and
    // with the archive bit 0x10000A20. Bits 0 and 1 are absent there because nothing asked for
    // them.
    uint32_t flags;
    // In the last case "displayname" replaces the built-in DisplayName at its place despite the
    // different case, while "Comments" is new and goes to the end.
    std::wstring values;
    // The initializer lets the cases that have no processes leave this field out.
    std::wstring processes = L"";  // ProcessList
  } cases[] = {
      {"defaults", "", kComponents, 0x10000003u, base},
      {"no files: no archive of its own", "", "", 0x3u, base},
      {"modify on, the others off", "modify_path = true\nuninstall_string = false\nquiet_uninstall_string = false\n",
       kComponents, 0x10000200u, base},
      {"flags given, keys on top", "flags = 0x820\nmodify_path = true\n", kComponents, 0x10000A20u,
       join({L"DisplayName=<ProductName>", L"DisplayVersion=<ProductVersion>", L"Publisher=Example Ltd",
             L"DisplayIcon=<VelProductFolder>\\Setup.exe"})},
      {"addresses, an installed icon and values of the project",
       "about_url = \"https://example.com\"\nhelp_url = \"https://example.com/help\"\n"
       "update_url = \"https://example.com/update\"\ndisplay_icon = \"<INSTALLDIR>\\\\bin\\\\demo.exe,0\"\n"
       "process_list = [\"Demo.exe\", \"Helper.exe\"]\n",
       std::string(kComponents) + "[product.uninstall_values]\ndisplayname = \"Items <ProductVersion>\"\nComments = \"Sample\"\n",
       0x10000003u,
       join({L"DisplayName=Items <ProductVersion>", L"DisplayVersion=<ProductVersion>", L"Publisher=Example Ltd",
             L"DisplayIcon=<INSTALLDIR>\\bin\\demo.exe,0", L"URLInfoAbout=https://example.com",
             L"HelpLink=https://example.com/help", L"URLUpdateInfo=https://example.com/update", L"Comments=Sample"}),
       L"Demo.exe;Helper.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kProduct;
    // Inserting in front of the `languages` line keeps the keys inside [product]. Appended at the
    // end they would belong to whatever table came last.
    text.insert(text.find("languages"), c.product);
    // [product.uninstall_values] must follow [product]'s own keys.
    ASSERT_EQ(Build(text + c.rest), "(built)");
    // The record is fetched anew in each round, since Build has replaced the database.
    Record* product = Product();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(Get(*product, rec::inst::ProductFlags), c.flags);
    EXPECT_EQ(Get(*product, rec::inst::UninstallValues), c.values);
    EXPECT_EQ(Get(*product, rec::inst::ProcessList), c.processes);
  }
}

TEST_F(ItemsPackage, BadItemsAreNamedWithTheirLine) {
  // Kinds of position: a missing key is reported at the header of its table, so 20:1 for the first
  // one. Other errors point at the key (column 1) or at its value: in remove = "sometimes" the
  // value starts at column 10. Tables are counted from 1 in the messages, as in folders[1]. A line
  // added to kProduct or kComponents shifts all of these numbers.
  struct Case {
    const char* what;
    std::string rest;  // appended after the product (line 8 on) and the components (line 20 on)
    const char* message;
  } cases[] = {
      // Read from the tables.
      {"folder without path", "[[folders]]\nremove = \"all\"\n",
       "project.toml:20:1: missing required key 'folders[1].path' in [folders[1]]"},
      {"relative folder", "[[folders]]\npath = \"logs\"\n",
       "project.toml:21:1: key 'folders[1].path' must be a full path: begin with a variable such as <INSTALLDIR>, a "
       "drive or a share, not 'logs'"},
      {"relative INI file", "[[ini]]\nfile = \"x.ini\"\nsection = \"s\"\nkey = \"k\"\nvalue = \"v\"\n",
       "project.toml:21:1: key 'ini[1].file' must be a full path: begin with a variable such as <INSTALLDIR>, a "
       "drive or a share, not 'x.ini'"},
      {"unknown folder rule", "[[folders]]\npath = \"<INSTALLDIR>\\\\x\"\nremove = \"sometimes\"\n",
       "project.toml:22:10: key 'folders[1].remove' must be one of if_empty, files, all, never, not 'sometimes'"},
      {"unknown component", "[[folders]]\npath = \"<INSTALLDIR>\\\\x\"\ncomponent = \"Tools\"\n",
       "project.toml:22:13: key 'folders[1].component' names the unknown component 'Tools'"},
      {"shortcut name with a folder", "[[shortcuts]]\nname = \"a\\\\b\"\ntarget = \"x\"\n",
       "project.toml:21:1: key 'shortcuts[1].name' must be a plain file name (no \\ / : * ? \" |)"},
      {"unknown location", "[[shortcuts]]\nname = \"a\"\ntarget = \"x\"\nlocation = \"taskbar\"\n",
       "project.toml:23:12: key 'shortcuts[1].location' must be one of start_menu, desktop, startup, not 'taskbar' "
       "(a folder of its own is given with 'folder')"},
      {"location and folder", "[[shortcuts]]\nname = \"a\"\ntarget = \"x\"\nlocation = \"desktop\"\nfolder = \"<INSTALLDIR>\"\n",
       "project.toml:24:10: keys 'shortcuts[1].location' and 'shortcuts[1].folder' exclude each other"},
      {"unknown show command", "[[shortcuts]]\nname = \"a\"\ntarget = \"x\"\nshow = \"hidden\"\n",
       "project.toml:23:8: key 'shortcuts[1].show' must be one of normal, maximized, minimized, not 'hidden'"},
      {"unknown registry root", "[[registry]]\nroot = \"HKEY_CURRENT_CONFIG\"\nkey = \"x\"\n",
       "project.toml:21:8: key 'registry[1].root' must be one of HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), "
       "HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU), HKEY_ALL_USERS, not 'HKEY_CURRENT_CONFIG'"},
      {"registry key with a trailing backslash", "[[registry]]\nroot = \"HKCU\"\nkey = \"Software\\\\\"\n",
       "project.toml:22:7: key 'registry[1].key' must be a subkey path such as \"Software\\\\Vendor\\\\Product\" (not "
       "empty, no leading, trailing or doubled backslash)"},
      {"empty registry key", "[[registry]]\nroot = \"HKCU\"\nkey = \"\"\n",
       "project.toml:22:7: key 'registry[1].key' must be a subkey path such as \"Software\\\\Vendor\\\\Product\" (not "
       "empty, no leading, trailing or doubled backslash)"},
      {"unknown value type", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\ntype = \"float\"\ndata = 1\n",
       "project.toml:24:8: key 'registry[1].type' must be one of string, expand, multi, dword, qword, binary, not 'float'"},
      {"value without data", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\n",
       "project.toml:20:1: missing required key 'registry[1].data' in [registry[1]]"},
      {"dword out of range", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\ntype = \"dword\"\ndata = 4294967296\n",
       "project.toml:25:8: key 'registry[1].data' must lie between 0 and 4294967295"},
      {"dword as plain text", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\ntype = \"dword\"\ndata = \"12\"\n",
       "project.toml:25:8: key 'registry[1].data' must be an integer, or a text that refers to a variable"},
      {"binary not hexadecimal", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\ntype = \"binary\"\ndata = \"0g\"\n",
       "project.toml:25:8: key 'registry[1].data' must be hexadecimal byte pairs (\"01 A0 FF\")"},
      {"multi as a string", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\ntype = \"multi\"\ndata = \"a\"\n",
       "project.toml:25:8: key 'registry[1].data' must be an array of strings, not a string"},
      {"list operation on a number",
       "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\ntype = \"dword\"\ndata = 1\noperation = \"append\"\n",
       "project.toml:26:13: [registry[1]]: a value of this type cannot be a list (prepend, append, remove_from_list)"},
      {"value keys on a key", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nhidden = true\n",
       "project.toml:23:1: key 'registry[1].hidden' needs a value: give 'name' and 'data' (or 'data' alone for the "
       "default value)"},
      {"a root's subkey deleted with all it holds", "[[registry]]\nroot = \"HKCU\"\nkey = \"Software\"\nkey_remove = \"all\"\n",
       "project.toml:23:1: key 'registry[1].key_remove' must be if_empty or never for 'Software', a key right below the root"},
      {"bad view", "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nview = 16\n",
       "project.toml:23:8: key 'registry[1].view' must be 32 or 64"},
      {"separator of two characters", "[[environment]]\nname = \"P\"\nvalue = \"x\"\noperation = \"append\"\nseparator = \";;\"\n",
       "project.toml:24:13: key 'environment[1].separator' must be one character"},
      {"ini key star", "[[ini]]\nfile = \"C:\\\\f.ini\"\nsection = \"s\"\nkey = \"*\"\nvalue = \"v\"\n",
       "project.toml:23:1: key 'ini[1].key' must name a key (\"*\" stands for the whole section)"},
      {"ini without section", "[[ini]]\nfile = \"C:\\\\f.ini\"\nkey = \"k\"\nvalue = \"v\"\n",
       "project.toml:20:1: missing required key 'ini[1].section' in [ini[1]]"},
      {"empty environment value", "[[environment]]\nname = \"P\"\nvalue = \"\"\n",
       "project.toml:22:1: key 'environment[1].value' must not be empty (an empty text deletes the variable)"},
      {"unknown scope", "[[environment]]\nname = \"P\"\nvalue = \"x\"\nscope = \"machine\"\n",
       "project.toml:23:9: key 'environment[1].scope' must be one of system, user, not 'machine'"},
      {"unknown operation", "[[environment]]\nname = \"P\"\nvalue = \"x\"\noperation = \"add\"\n",
       "project.toml:23:13: key 'environment[1].operation' must be one of set, set_if_absent, update, prepend, append, "
       "not 'add'"},
      {"unknown item key", "[[ini]]\nfile = \"C:\\\\f.ini\"\nsection = \"s\"\nkey = \"k\"\nvalue = \"v\"\ncolour = 1\n",
       "project.toml:25:1: unknown key 'colour' in [ini[1]]"},
      {"uninstall value name with =", "", "(uninstall)"},
      // Found when the records are made.
      {"system folder removed", "[[folders]]\npath = \"<DesktopFolder>\"\nremove = \"all\"\n",
       "project.toml:20:1: folders[1] ('<DesktopFolder>') is a folder of the system: only folders below it can be "
       "removed (remove = \"never\")"},
      {"folder named twice", "[[folders]]\npath = \"<INSTALLDIR>\\\\x\"\n[[folders]]\npath = \"<INSTALLDIR>/x\"\n",
       "project.toml:22:1: folders[2] ('<INSTALLDIR>/x') names the folder of folders[1] again"},
      {"shortcut to a file the package lacks",
       "[[shortcuts]]\nname = \"a\"\ntarget = \"<INSTALLDIR>\\\\bin\\\\Demo2.exe\"\n",
       "project.toml:20:1: shortcuts[1] ('a'): target '<INSTALLDIR>\\bin\\Demo2.exe' lies in a folder of the package but "
       "is none of its files"},
      {"icon that is no file", "[[shortcuts]]\nname = \"a\"\ntarget = \"x\"\nicon = \"<INSTALLDIR>\\\\app.ico\"\n",
       "project.toml:23:8: shortcuts[1] ('a'): icon '<INSTALLDIR>\\app.ico' is none of the package's files"},
      {"same shortcut twice", "[[shortcuts]]\nname = \"a\"\ntarget = \"x\"\n[[shortcuts]]\nname = \"a\"\ntarget = \"y\"\n",
       "project.toml:23:1: shortcuts[2] ('a') has the same record id as shortcuts[1] ('a')"},
      {"same value twice",
       "[[registry]]\nroot = \"HKCU\"\nkey = \"S\"\nname = \"n\"\ndata = \"1\"\n"
       "[[registry]]\nroot = \"HKEY_CURRENT_USER\"\nkey = \"S\"\nname = \"n\"\ndata = \"2\"\n",
       "project.toml:25:1: registry[2] (value 'n' of 'HKEY_CURRENT_USER\\S') has the same record id as registry[1] "
       "(value 'n' of 'HKEY_CURRENT_USER\\S')"},
      {"key removal rules disagree",
       "[[registry]]\nroot = \"HKCU\"\nkey = \"S\\\\T\"\nkey_remove = \"all\"\n[[registry]]\nroot = \"HKCU\"\nkey = \"S/T\"\nkey_remove = \"never\"\n",
       "project.toml:24:1: registry[2] gives key 'HKEY_CURRENT_USER\\S\\T' another key_remove than registry[1]"},
      {"same environment variable twice",
       "[[environment]]\nname = \"P\"\nvalue = \"x\"\n[[environment]]\nname = \"P\"\nvalue = \"y\"\n",
       "project.toml:23:1: environment[2] (system variable 'P') has the same record id as environment[1] (system "
       "variable 'P')"},
      {"program to close with a path", "(processes)",
       "project.toml:7:26: elements of 'product.process_list' must be program file names (\"Demo.exe\"), not "
       "'bin\\x.exe'"},
      {"display icon that is no file", "(icon)", "project.toml:7:16: key 'product.display_icon' names '<INSTALLDIR>\\x.exe', "
       "which is none of the package's files"},
  };
  // Three cases cannot be written as appended text alone. They carry a marker, "(uninstall)",
  // "(processes)" or "(icon)", and the branches below put the real project text together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = std::string(kProduct) + kComponents + c.rest;
    std::string expected = c.message;
    if (c.rest == "" && expected == "(uninstall)") {
      text += "[product.uninstall_values]\n\"a=b\" = \"c\"\n";
      expected = "project.toml:21:1: key 'product.uninstall_values.a=b' must be a value name without '='";
    } else if (c.rest == "(processes)") {
      // The text is made again because the marker was already appended above and is no TOML.
      text = std::string(kProduct) + kComponents;
      text.insert(text.find("languages"), "process_list = [\"a.exe\", \"bin\\\\x.exe\"]\n");
    } else if (c.rest == "(icon)") {
      text = std::string(kProduct) + kComponents;
      text.insert(text.find("languages"), "display_icon = \"<INSTALLDIR>\\\\x.exe\"\n");
    }
    // The whole message is compared, so the position, the wording and the quoted names are all
    // fixed by the table.
    EXPECT_EQ(Build(text), expected);
  }
}

// [components.assembly]: the "asm9" record with its manifest, catalog and
// files, the files' kind bits and digests, and the assembly steps of the
// standard sequences.
const char* const kSideBySide = R"(
[[components]]
name = "Runtime"
folder = "<INSTALLDIR>\\sxs"
[[components.files]]
source = "sxs/*"
[components.assembly]
kind = "side_by_side"
x64 = true
manifest = "<INSTALLDIR>\\sxs\\Demo.manifest"
catalog = "<INSTALLDIR>\\sxs\\Demo.cat"
identity = 'Demo,version="1.0.0.0",type="win32"'
public_key_token = "6595b64144ccf1df"
store_key = "amd64_demo_6595b64144ccf1df_1.0.0.0_none"
)";

// The component of kSideBySide installs three files with one pattern, and the keys of its assembly
// table sort them into roles by their target paths.
TEST_F(ItemsPackage, AnAssemblyComponentBecomesItsRecord) {
  WriteAssemblyFiles();
  ASSERT_EQ(Build(std::string(kProduct) + kSideBySide), "(built)");
  // The id is derived with the tag of an ordinary component although the record is of type "asm9".
  // References to a component therefore stay the same whether or not it is an assembly.
  Record* r = FindRecord(db(), DeriveRecordId(rec::cmp9::kTag, L"Runtime"), rec::asm9::kTag);
  ASSERT_NE(r, nullptr);
  Record* manifest = FileAt(L"<INSTALLDIR>\\sxs\\Demo.manifest");
  Record* catalog = FileAt(L"<INSTALLDIR>\\sxs\\Demo.cat");
  Record* dll = FileAt(L"<INSTALLDIR>\\sxs\\Demo.dll");
  ASSERT_TRUE(manifest && catalog && dll);
  // The mask selects bits 16, 17 and 19 of the component's flags; a side-by-side assembly sets bit
  // 17 alone among them.
  EXPECT_EQ(Get(*r, rec::cmp9::ComponentFlags) & 0xB0000u, 0x20000u);
  EXPECT_EQ(Get(*r, rec::asm9::ManifestRef), manifest->id);
  EXPECT_EQ(Get(*r, rec::asm9::CatalogRef), catalog->id);
  // The manifest and the catalog have references of their own and are left out of this list, so
  // only the DLL remains.
  EXPECT_EQ(Get(*r, rec::asm9::AssemblyFiles), std::vector<uint64_t>{dll->id});
  // The 16 digits are read as one 64-bit number with the first digit highest, so the number
  // written in hexadecimal looks like the text in the project.
  EXPECT_EQ(Get(*r, rec::asm9::KeyToken), 0x6595b64144ccf1dfull);
  EXPECT_EQ(Get(*r, rec::asm9::AssemblyIdentity), L"Demo,version=\"1.0.0.0\",type=\"win32\"");
  EXPECT_EQ(Get(*r, rec::asm9::StoreKey), L"amd64_demo_6595b64144ccf1df_1.0.0.0_none");
  for (Record* f : {manifest, catalog, dll}) {
    // The mask covers bits 20 to 25. All three files, the manifest and the catalog included, carry
    // the same two bits, 22 and 23.
    EXPECT_EQ(Get(*f, rec::file::FileFlags) & 0x3F00000u, 0xC00000u);  // side-by-side, 64-bit
    EXPECT_EQ(Get(*f, rec::file::Digest).size(), 20u);
  }
  // The standard branches publish after the files and unpublish before them.
  Record* install = FindRecord(db(), DeriveRecordId(rec::aseq::kTag, L"Wizard.Install"), rec::aseq::kTag);
  ASSERT_NE(install, nullptr);
  std::vector<uint64_t> actions = Get(*install, rec::aseq::Actions);
  // Gives the position of an action in the sequence, or -1 when it is not there. Actions are
  // identified by an id made from their type tag and a name that begins with the sequence.
  auto at = [&](uint32_t tag, const wchar_t* name) {
    auto it = std::find(actions.begin(), actions.end(), DeriveRecordId(tag, name));
    return it == actions.end() ? -1 : static_cast<int>(it - actions.begin());
  };
  EXPECT_NE(at(MakeTag("a138"), L"Wizard.Install/PublishAssemblies"), -1);
  // The added 1 asks for direct neighbours, so nothing may come between copying the files and
  // publishing the assembly, nor below between unpublishing and removing them.
  EXPECT_EQ(at(MakeTag("a138"), L"Wizard.Install/PublishAssemblies"), at(MakeTag("a115"), L"Wizard.Install/InstallFiles") + 1);
  EXPECT_EQ(at(MakeTag("a139"), L"Wizard.Install/UnpublishAssemblies") + 1, at(MakeTag("a116"), L"Wizard.Install/RemoveFiles"));
}

TEST_F(ItemsPackage, ADotNetAssemblyOnlyWithItsCache) {
  WriteAssemblyFiles();
  ASSERT_EQ(Build(std::string(kProduct) + R"(
[[components]]
name = "Net"
folder = "<INSTALLDIR>\\net"
[[components.files]]
source = "sxs/Demo.dll"
[components.assembly]
kind = "dotnet"
only_with_store = true
manifest = "<INSTALLDIR>\\net\\Demo.dll"
identity = "Demo, Version=1.0.0.0"
)"),
            "(built)");
  Record* dll = FileAt(L"<INSTALLDIR>\\net\\Demo.dll");
  ASSERT_NE(dll, nullptr);
  // The same mask as for the side-by-side files, with a different answer: "dotnet" together with
  // only_with_store gives bits 20 and 24. Here the DLL is its own manifest and the only file of
  // the component.
  EXPECT_EQ(Get(*dll, rec::file::FileFlags) & 0x3F00000u, 0x1100000u);
}

TEST_F(ItemsPackage, BadAssembliesAreNamedWithTheirLine) {
  WriteAssemblyFiles();
  auto table = [](const std::string& keys) {
    return "[[components]]\nname = \"Runtime\"\nfolder = \"<INSTALLDIR>\"\n[[components.files]]\nsource = "
           "\"sxs/Demo.dll\"\n[components.assembly]\n" + keys;
  };
  struct Case {
    const char* what;
    std::string rest;
    const char* message;
  } cases[] = {
      {"no kind", table("manifest = \"<INSTALLDIR>\\\\Demo.dll\"\nidentity = \"x\"\n"),
       "project.toml:13:1: [components[1].assembly] needs the key 'kind' (side_by_side or dotnet)"},
      {"unknown kind", table("kind = \"com\"\nmanifest = \"<INSTALLDIR>\\\\Demo.dll\"\nidentity = \"x\"\n"),
       "project.toml:14:8: key 'components[1].assembly.kind' must be one of side_by_side, dotnet, not 'com'"},
      {"manifest of no file", table("kind = \"dotnet\"\nmanifest = \"<INSTALLDIR>\\\\Other.dll\"\nidentity = \"x\"\n"),
       "project.toml:15:1: the assembly of component 'Runtime': manifest '<INSTALLDIR>\\Other.dll' is none of the "
       "component's files"},
      {"bad token",
       table("kind = \"dotnet\"\nmanifest = \"<INSTALLDIR>\\\\Demo.dll\"\nidentity = \"x\"\npublic_key_token = \"12\"\n"),
       "project.toml:17:1: key 'components[1].assembly.public_key_token' must be 16 hexadecimal digits (8 bytes), "
       "not '12'"},
      {"policy without key",
       table("kind = \"side_by_side\"\npolicy = true\nmanifest = \"<INSTALLDIR>\\\\Demo.dll\"\nidentity = \"x\"\n"),
       "project.toml:15:1: a policy assembly needs the key 'policy_key'"},
      {"no identity", table("kind = \"dotnet\"\nmanifest = \"<INSTALLDIR>\\\\Demo.dll\"\n"),
       "project.toml:13:1: missing required key 'components[1].assembly.identity' in [components[1].assembly]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(std::string(kProduct) + c.rest), c.message);
  }
}

}  // namespace
}  // namespace vel::builder
