/*
 * Turns the TOML text of a project into a Project, one section after the other, and stops at the
 * first fault. LoadProjectFile gets the bytes and the project's folder; ParseProjectText resets
 * the Project, parses the text and calls ReadProject, whose section readers fill the model through
 * TableReader. A fault raised by Fail arrives in ParseProjectText as a ProjectError and becomes
 * one message with file, line and column. The sections are read in a fixed order, because some
 * checks look at what earlier readers stored. Actions are read through a table that maps each
 * friendly key to a record field and a way to convert its value.
 */
#include "builder/project_parser.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "builder/action_kinds.h"
#include "builder/file_bytes.h"
#include "builder/environment_value.h"
#include "builder/full_path.h"
#include "builder/locale_table.h"
#include "builder/project_items.h"
#include "builder/project_other_products.h"
#include "builder/project_media.h"
#include "builder/project_signing.h"
#include "builder/project_texts.h"
#include "builder/project_wizard.h"
#include "builder/table_reader.h"
#include "builder/text_convert.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "runtime/char_class.h"
#include "runtime/path_checks.h"
#include "runtime/path_parts.h"
#include "runtime/string_compare.h"
#include "runtime/utf16.h"

namespace vel::builder {
namespace {

using namespace project_read;

// A component has two of these: "default_state" falls back to "selected" and "state_if_false" to
// "not_selected" when the project gives none.
constexpr NamedValue kStates[] = {{L"unavailable", kStateNotAvailable},
                                  {L"disabled", kStateDisabled},
                                  {L"not_selected", kStateNotSelected},
                                  {L"selected", kStateSelected},
                                  {L"fixed", kStateSelectedFixed}};
constexpr NamedValue kInstallActions[] = {{L"never", 0},   {L"keep", 1},      {L"update_only", 2}, {L"unless_modified", 3},
                                          {L"newer", 4},   {L"always", 5}};
// A number means something only together with its table: "always" is 5 as an install action and -3
// here, while "never" is 0 in both.
constexpr NamedValue kRemoveActions[] = {{L"never", 0},
                                         {L"unless_modified", -1},
                                         {L"if_installed_new", -2},
                                         {L"always", -3},
                                         {L"restore", -4}};
// Two of these numbers are tested elsewhere: ReadRegistrationKeys compares with 1 for "dll" and
// ReadFontTitle with kRegistrationFont, so renumbering a row means changing those as well.
constexpr NamedValue kRegistrationKinds[] = {{L"none", 0}, {L"dll", 1}, {L"typelib", 2},
                                             {L"server", 3}, {L"font", 4}, {L"help", 5}};
constexpr int32_t kRegistrationFont = 4;
// 64 << 20 is 67108864 bytes. LoadProjectFile's message names the limit as 64 MiB, so the two must
// change together.
constexpr uint64_t kMaxProjectBytes = uint64_t{64} << 20;

// The letters and digits of a product name that make its default log name:
// A to Z, a to z, 0 to 9 and every character from U+00C0 on, except the
// multiplication and division signs and the general and CJK punctuation.
bool IsLogNameCharacter(wchar_t c) {
  if (c < 0xC0) return IsAlphanumeric(c);
  // Both halves of a surrogate pair lie above U+00C0 and outside the refused ranges, so a
  // character beyond U+FFFF is kept whole although it is tested one wchar_t at a time.
  return c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F);
}

// Writes the numbers into parts as it goes: "1.20.3" gives 1, 20, 3 and leaves parts[3] as the
// caller had it. After a failure, the groups before the bad one have already been written.
bool ParseVersion(const std::wstring& text, uint16_t parts[4]) {
  size_t count = 0, i = 0;
  while (i <= text.size()) {
    size_t j = text.find(L'.', i);
    if (j == std::wstring::npos) j = text.size();
    // The count is tested before the group is stored, so a fifth group is refused and never
    // written past the four parts. The limit of five digits keeps v from overflowing.
    if (j == i || j - i > 5 || count == 4) return false;
    unsigned long v = 0;
    for (size_t k = i; k < j; ++k) {
      if (text[k] < L'0' || text[k] > L'9') return false;
      v = v * 10 + static_cast<unsigned long>(text[k] - L'0');
    }
    if (v > 0xFFFF) return false;
    parts[count++] = static_cast<uint16_t>(v);
    // After a trailing dot i equals the size, and the <= of the loop gives that empty group a
    // round in which it is refused.
    i = j + 1;
  }
  return count >= 2;
}

// If text is not null, it receives the GUID in GuidText's form and not as the project spells it,
// so that product codes can be compared as strings. The product code needs that text; the package
// code passes null.
Guid ReadGuid(TableReader& reader, std::string_view key, std::wstring* text) {
  const toml::node& n = reader.Require(key);
  std::wstring value = reader.String(n, key);
  Guid g;
  if (!ParseGuid(value, g))
    Fail(PosOf(n.source()), L"key '" + reader.KeyPath(key) + L"' must be a GUID such as "
                                L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}, not '" + value + L"'");
  if (text) *text = GuidText(g);
  return g;
}

// A language is given either directly or as a table with details. Both ways lead to an id, and the
// facts the builder knows of that id fill whatever the table left out.
LanguageSpec ReadLanguage(const toml::node& node, const std::wstring& path) {
  LanguageSpec lang;
  lang.pos = PosOf(node.source());
  std::optional<std::wstring> name, shortName;
  std::optional<int64_t> codePage;
  if (node.is_table()) {
    TableReader t(*node.as_table(), path);
    t.Expect({"id", "name", "short_name", "code_page"});
    lang.id = LanguageFrom(t.Require("id"), L"key '" + t.KeyPath("id") + L"'");
    name = t.OptString("name");
    shortName = t.OptString("short_name");
    codePage = t.OptInteger("code_page");
    t.Finish();
  } else {
    lang.id = LanguageFrom(node, L"'" + path + L"'");
  }
  // What the project gives wins over the known facts, since only missing values are filled. A
  // table with just an id and a code page keeps its code page and gets the names from here.
  if (std::optional<LanguageFacts> known = FactsOfLanguage(lang.id)) {
    if (!name) name = known->displayName;
    if (!shortName) shortName = known->languageName;
    if (!codePage) codePage = known->ansiCodePage;
  }
  // All three values are dereferenced below, so an unknown language must bring each of them
  // itself; giving only its id ends here.
  if (!name || !shortName || !codePage)
    Fail(lang.pos, L"language " + std::to_wstring(lang.id) + L" is not known to the builder: give it as a table "
                                                          L"with id, name, short_name and code_page");
  // Tested as a 64-bit number, before the cast to 16 bits could turn 65537 into 1.
  if (*codePage < 0 || *codePage > 0xFFFF) Fail(lang.pos, L"code page of language " + std::to_wstring(lang.id) + L" out of range");
  lang.name = *name;
  lang.shortName = *shortName;
  lang.codePage = static_cast<uint16_t>(*codePage);
  return lang;
}

// Name, version, publisher, codes and log name.
void ReadProductIdentity(TableReader& t, ProductSpec& p) {
  p.name = t.RequireString("name");
  CheckNotEmpty(t, "name", p.name);
  const toml::node& version = t.Require("version");
  p.version = t.String(version, "version");
  if (!ParseVersion(p.version, p.versionParts))
    Fail(PosOf(version.source()), L"key 'product.version' must be two to four numbers from 0 to 65535 separated by "
                                  L"dots, not '" + p.version + L"'");
  p.publisher = t.RequireString("publisher");
  p.productCode = ReadGuid(t, "product_code", &p.productCodeText);
  // Without the key packageCode is not set here, and packageCodeGiven lets later code tell that
  // from a code the project chose.
  if (t.Find("package_code")) {
    p.packageCode = ReadGuid(t, "package_code", nullptr);
    p.packageCodeGiven = true;
  }
  p.logName = t.OptString("log_name").value_or(L"");
  // An empty "log_name" counts as a missing one. The name is then filtered character by character,
  // so "Demo App 2.0" becomes "DemoApp20"; a name made of signs alone leaves the log name empty.
  if (p.logName.empty()) {
    for (wchar_t c : p.name)
      if (IsLogNameCharacter(c)) p.logName += c;
  }
}

// The folder, the texts and the two main sequences.
void ReadProductTexts(TableReader& t, ProductSpec& p) {
  p.defaultFolder = t.RequireString("default_folder");
  CheckNotEmpty(t, "default_folder", p.defaultFolder);
  CheckStaysInside(t, "default_folder", p.defaultFolder);
  // Built from the product name, so ReadProductIdentity must have run: "Demo" gives "Demo Setup".
  p.description = t.OptString("description").value_or(p.name + L" Setup");
  p.copyright = t.OptString("copyright").value_or(L"");
  p.mainSequence = t.OptString("main_sequence").value_or(L"");
  p.executeSequence = t.OptString("execute_sequence").value_or(L"");
}

// The product flags and what the uninstall entry shows.
void ReadUninstallEntry(TableReader& t, ProductSpec& p) {
  // The uninstall entry removes the product with or without the wizard; the
  // modify entry only when asked for, since it needs sequences that offer a choice.
  p.productFlags = ReadU32(t, "flags", kProductUninstallString | kProductQuietUninstallString);
  const std::pair<const char*, uint32_t> entryKeys[] = {{"uninstall_string", kProductUninstallString},
                                                        {"quiet_uninstall_string", kProductQuietUninstallString},
                                                        {"modify_path", kProductModifyPath}};
  for (const auto& [key, bit] : entryKeys) {
    // Each boolean overrides its bit in "flags" both ways, and a missing key leaves the bit alone.
    // With flags = 0 and modify_path = true only the modify bit is set; with no flags and
    // quiet_uninstall_string = false only the plain uninstall bit remains.
    if (auto on = t.OptBoolean(key)) p.productFlags = *on ? p.productFlags | bit : p.productFlags & ~bit;
  }
  if (const toml::node* n = t.Find("display_icon")) {
    p.displayIcon = t.String(*n, "display_icon");
    p.displayIconPos = PosOf(n->source());
    CheckNotEmpty(t, "display_icon", p.displayIcon);
  }
  p.aboutUrl = t.OptString("about_url").value_or(L"");
  p.helpUrl = t.OptString("help_url").value_or(L"");
  p.updateUrl = t.OptString("update_url").value_or(L"");
}

void ReadProcessList(TableReader& t, ProductSpec& p) {
  const toml::array* programs = t.OptArray("process_list");
  if (!programs) return;
  for (const toml::node& e : *programs) {
    if (!e.is_string()) Fail(PosOf(e.source()), L"elements of 'product.process_list' must be strings");
    std::wstring name = W(e.as_string()->get());
    // The names are joined with semicolons, so one containing a semicolon would fall apart into
    // two; separators are refused because a name without a folder is expected.
    if (name.empty() || name.find_first_of(L";\\/") != std::wstring::npos)
      Fail(PosOf(e.source()), L"elements of 'product.process_list' must be program file names (\"Demo.exe\"), not '" + name + L"'");
    // ["A.exe", "B.exe"] becomes "A.exe;B.exe". An empty array leaves the list as empty as a
    // missing key does.
    p.processList += (p.processList.empty() ? L"" : L";") + name;
  }
}

void ReadInstallRules(TableReader& t, ProductSpec& p) {
  // The present value is passed as the fallback, so the default set in ProductSpec stays when the
  // key is missing.
  p.fatalFailures = ReadU32(t, "fatal_failures", p.fatalFailures);
  if (const toml::node* n = t.Find("install_scope")) {
    int64_t v = t.Integer(*n, "install_scope");
    // The range is tested on the 64-bit value, so the cast to int32_t below cannot change it.
    if (v < 1 || v > 4) Fail(PosOf(n->source()), L"key 'product.install_scope' must lie between 1 and 4");
    p.installScope = static_cast<int32_t>(v);
  }
}

void ReadUninstallValues(TableReader& t, ProductSpec& p) {
  const toml::table* extra = t.OptTable("uninstall_values");
  if (!extra) return;
  // toml::table keeps its keys sorted, so the values are stored in the order of their names and
  // not in that of the file.
  for (auto&& [k, v] : *extra) {
    if (!v.is_string())
      Fail(PosOf(v.source()), L"key 'product.uninstall_values." + W(k.str()) + L"' must be a string, not " + TypeName(v));
    std::wstring name = W(k.str());
    // The '=' is refused in the name alone: a value may contain it. The character 0x1F is refused
    // in both.
    if (name.empty() || name.find(L'=') != std::wstring::npos || name.find(wchar_t{0x1F}) != std::wstring::npos)
      Fail(PosOf(k.source()), L"key 'product.uninstall_values." + name + L"' must be a value name without '='");
    std::wstring value = W(v.as_string()->get());
    if (value.find(wchar_t{0x1F}) != std::wstring::npos)
      Fail(PosOf(v.source()), L"key 'product.uninstall_values." + name + L"' must not contain the character 0x1F");
    p.uninstallValues.emplace_back(std::move(name), std::move(value));
  }
}

void ReadLanguages(TableReader& t, Project& project) {
  const toml::node& langs = t.Require("languages");
  if (!langs.is_array()) t.WrongType("languages", langs, L"an array");
  size_t index = 0;
  for (const toml::node& e : *langs.as_array()) {
    LanguageSpec lang = ReadLanguage(e, Indexed(L"product.languages", index++));
    // Languages are compared by id after ReadLanguage has resolved them, so two different
    // spellings of the same language are found as well. The order of the array is kept.
    for (const LanguageSpec& other : project.languages)
      if (other.id == lang.id) Fail(lang.pos, L"language " + std::to_wstring(lang.id) + L" is listed twice");
    project.languages.push_back(std::move(lang));
  }
  if (project.languages.empty()) Fail(PosOf(langs.source()), L"key 'product.languages' must name at least one language");
}

// The keys are read in this order, so that of several faults the same one is
// reported first whatever the order in the file.
void ReadProduct(TableReader& root, Project& project) {
  const toml::table* table = root.OptTable("product");
  // There is no node to point at when the table is missing, so the message names the start of the
  // file.
  if (!table) Fail({1, 1}, L"missing required table [product]");
  TableReader t(*table, L"product");
  t.Expect({"name", "version", "publisher", "product_code", "package_code", "log_name", "default_folder",
            "description", "copyright", "main_sequence", "execute_sequence", "flags", "uninstall_values", "languages",
            "fatal_failures", "install_scope", "uninstall_string", "quiet_uninstall_string", "modify_path",
            "display_icon", "about_url", "help_url", "update_url", "process_list"});
  ProductSpec& p = project.product;
  p.pos = t.pos();
  ReadProductIdentity(t, p);
  ReadProductTexts(t, p);
  ReadUninstallEntry(t, p);
  ReadProcessList(t, p);
  ReadInstallRules(t, p);
  ReadUninstallValues(t, p);
  ReadLanguages(t, project);
  t.Finish();
}

// The uninstall entry is the key of this name right below Uninstall: an
// empty name would make the Uninstall key itself the entry (and its removal
// would take every other product's entry with it), a path would reach
// elsewhere.
void CheckUninstallKeyName(TableReader& t, const LocalText& value) {
  // The texts of all languages are checked along with the default: a bad name in one translation
  // would otherwise go unnoticed behind a good default.
  std::vector<const std::wstring*> texts = {&value.defaultText};
  for (const auto& [language, text] : value.byLanguage) texts.push_back(&text);
  for (const std::wstring* text : texts) {
    // find_first_not_of also gives npos for an empty text, so this covers the empty name as well
    // as one of spaces and tabs only.
    const bool blank = text->find_first_not_of(L" \t") == std::wstring::npos;
    if (blank || *text == L"." || *text == L".." || text->find(L'\\') != std::wstring::npos || Utf16Length(*text) > 255)
      Fail(t.KeyPos("value"), L"variable 'UninstallKey' must be the name of one registry key (not empty, no "
                              L"backslash, not . or .., at most 255 characters), not '" + *text + L"'");
  }
}

void ReadVariables(TableReader& root, Project& project) {
  const toml::array* vars = root.OptTableArray("variables");
  if (!vars) return;
  size_t index = 0;
  std::set<std::wstring> seen;  // upper-cased names: one lookup per variable, not a scan
  for (const toml::node& e : *vars) {
    TableReader t(*e.as_table(), Indexed(L"variables", index++));
    t.Expect({"name", "value", "hidden"});
    VariableSpec v;
    v.pos = t.pos();
    v.name = t.RequireString("name");
    CheckNotEmpty(t, "name", v.name);
    if (v.name.find_first_of(L"<>=`") != std::wstring::npos)
      Fail(t.KeyPos("name"), L"variable name '" + v.name + L"' must not contain <, >, = or `");
    v.value = ReadLocalText(t, "value", t.Require("value"));
    // Compared without regard to case, so "uninstallkey" does not escape the check.
    if (EqualIgnoreCase(v.name, L"UninstallKey")) CheckUninstallKeyName(t, v.value);
    v.hidden = t.OptBoolean("hidden").value_or(false);
    t.Finish();
    // The name goes in upper-cased, so "Path" and "PATH" count as the same variable. The insertion
    // is both test and entry: its second result is false when the name was already there.
    if (!seen.insert(UpperInvariant(v.name)).second) Fail(v.pos, L"variable '" + v.name + L"' is defined twice");
    project.variables.push_back(std::move(v));
  }
}

// A font is named under the Fonts key by its title; the title means nothing
// to any other file.
void ReadFontTitle(TableReader& t, FileSpec& f) {
  std::optional<std::wstring> title = t.OptString("font_title");
  // Relies on registrationKind, so ReadFileSpec must read "register" before it calls this.
  if (f.registrationKind != kRegistrationFont) {
    if (title)
      Fail(t.KeyPos("font_title"), L"key '" + t.KeyPath("font_title") + L"' is only allowed with register = \"font\"");
    return;
  }
  if (title) CheckNotEmpty(t, "font_title", *title);
  if (!title)
    Fail(t.pos(), L"missing required key '" + t.KeyPath("font_title") + L"' (register = \"font\" needs the font's title)");
  // A pattern can match many files, and one title cannot name them all.
  if (f.source.find_first_of(L"*?") != std::wstring::npos)
    Fail(t.KeyPos("font_title"), L"key '" + t.KeyPath("font_title") + L"' is only allowed for a single file, not a pattern");
  f.fontTitle = *title;
}

// App Paths and the registration tool's install command; the package carries
// only the x64 tool, which every file registered through it uses.
void ReadRegistrationKeys(TableReader& t, FileSpec& f) {
  if (f.fileFlags & kFileFlagToolArm64)
    Fail(t.KeyPos("flags"), L"key '" + t.KeyPath("flags") + L"' asks for the ARM64 registration tool (0x80000000), "
                            L"which packages do not carry; only the x64 tool is available");
  // The key can only add the bit: app_path = false leaves one that was given through "flags".
  if (t.OptBoolean("app_path").value_or(false)) f.fileFlags |= kFileFlagAppPath;
  if (auto folders = t.OptString("app_path_folders")) {
    // The test looks at the flag and not at the key, so an App Paths entry asked for through the
    // number in "flags" may have folders too.
    if (!(f.fileFlags & kFileFlagAppPath))
      Fail(t.KeyPos("app_path_folders"), L"key '" + t.KeyPath("app_path_folders") + L"' is only allowed with app_path = true");
    f.appPathValue = *folders;
  }
  if (auto command = t.OptString("install_command")) {
    // Alone (register = "none") the tool would get the same command line for
    // the removal as for the installation, and could not undo it.
    if (f.registrationKind != 1)
      Fail(t.KeyPos("install_command"), L"key '" + t.KeyPath("install_command") +
                                            L"' is only allowed with register = \"dll\" (it calls the DLL's DllInstall)");
    if (command->find(L'`') != std::wstring::npos)
      Fail(t.KeyPos("install_command"), L"key '" + t.KeyPath("install_command") +
                                            L"' must not contain ` (the tool's command line quotes the text with it)");
    f.fileFlags |= kFileFlagInstallCommand;
    f.installCommand = *command;
  }
  // Comes last because UsesRegistrationTool judges the file as a whole, with the flags and the
  // install command set above.
  if (UsesRegistrationTool(f)) f.fileFlags |= kFileFlagToolX64;
}

// Reads one file entry of a component. The component's folder must have been read, as it is the
// target of every file that names none.
FileSpec ReadFileSpec(TableReader& t, const ComponentSpec& component) {
  FileSpec f;
  const toml::node& source = t.Require("source");
  f.pos = PosOf(source.source());  // messages about the payload point at the path
  f.source = t.String(source, "source");
  CheckNotEmpty(t, "source", f.source);
  f.targetFolder = t.OptString("target").value_or(component.folder);
  if (f.targetFolder.empty())
    Fail(t.pos(), L"missing required key '" + t.KeyPath("target") + L"' (the component has no folder either)");
  CheckStaysInside(t, "target", f.targetFolder);
  if (auto name = t.OptString("name")) {
    if (f.source.find_first_of(L"*?") != std::wstring::npos)
      Fail(t.KeyPos("name"), L"key '" + t.KeyPath("name") + L"' is only allowed for a single file, not a pattern");
    // References are expanded at run time, where the name is checked again.
    if (name->find(L'<') == std::wstring::npos && !IsPlainFileName(*name))
      Fail(t.KeyPos("name"), L"key '" + t.KeyPath("name") + L"' must be a plain file name (no separator, not . or .., "
                             L"not a device name such as NUL, at most 255 characters), not '" + *name + L"'");
    // Applies to names with references too, which skip the check above. The characters < and > are
    // missing from the list for that reason: "<Lang>.dll" passes, while "<Lang>\a.dll" is refused
    // for its separator.
    if (name->empty() || name->find_first_of(L"\\/:*?\"|") != std::wstring::npos)
      Fail(t.KeyPos("name"), L"key '" + t.KeyPath("name") + L"' must be a plain file name");
    f.targetName = *name;
  }
  // The values FileSpec starts with serve as fallbacks here and in the next line, so the defaults
  // for both actions are kept in that struct.
  f.installAction = ReadNamed(t, "install", kInstallActions, f.installAction);
  f.removeAction = ReadNamed(t, "remove", kRemoveActions, f.removeAction);
  // The number comes first because ReadRegistrationKeys adds its bits to it; read later, it would
  // overwrite them. Likewise "register" must be known before the two readers below, which allow or
  // refuse keys by it.
  f.fileFlags = ReadU32(t, "flags", 0);
  f.registrationKind = ReadNamed(t, "register", kRegistrationKinds, 0);
  f.registrationOrder = ReadI32(t, "register_order", 0);
  ReadFontTitle(t, f);
  ReadRegistrationKeys(t, f);
  t.Finish();
  return f;
}

// Reads the components one by one and checks the parents only when all are known, so a parent may
// stand after its children in the file.
void ReadComponents(TableReader& root, Project& project) {
  const toml::array* comps = root.OptTableArray("components");
  if (!comps) return;
  size_t index = 0;
  for (const toml::node& e : *comps) {
    TableReader t(*e.as_table(), Indexed(L"components", index++));
    t.Expect({"name", "title", "description", "condition", "folder", "parent", "default_state", "state_if_false",
              "folder_changeable", "exclusive", "user_option", "languages", "files", "assembly",
              "own_package"});
    ComponentSpec c;
    c.pos = t.pos();
    c.name = t.RequireString("name");
    CheckNotEmpty(t, "name", c.name);
    if (c.name.find_first_of(L"<>=$ \t") != std::wstring::npos)
      Fail(t.KeyPos("name"), L"component name '" + c.name + L"' must not contain blanks, <, >, = or $");
    // Without a title the component's name is shown, as the default text with no translations.
    c.title = OptLocalText(t, "title").value_or(LocalText{c.name, {}});
    c.description = OptLocalText(t, "description").value_or(LocalText{});
    c.condition = t.OptString("condition").value_or(L"");
    c.folder = t.OptString("folder").value_or(L"");
    CheckStaysInside(t, "folder", c.folder);
    c.parent = t.OptString("parent").value_or(L"");
    c.stateIfTrue = ReadNamed(t, "default_state", kStates, kStateSelected);
    c.stateIfFalse = ReadNamed(t, "state_if_false", kStates, kStateNotSelected);
    if (t.OptBoolean("folder_changeable").value_or(false)) c.flags |= kComponentFolderChangeable;
    if (t.OptBoolean("exclusive").value_or(false)) c.flags |= kComponentExclusive;
    // This option is on unless the project turns it off; the other three are off unless it turns
    // them on.
    if (t.OptBoolean("user_option").value_or(true)) c.flags |= kComponentUserOption;
    if (t.OptBoolean("own_package").value_or(false)) c.flags |= kComponentOwnPackage;
    if (const toml::array* langs = t.OptArray("languages")) {
      for (const toml::node& l : *langs) c.languages.push_back(LanguageFrom(l, L"an element of '" + t.KeyPath("languages") + L"'"));
      // An empty array leaves the component unbound, as a missing key does. Otherwise the flag
      // would tie it to no language at all.
      if (!c.languages.empty()) c.flags |= kComponentLanguageBound;
    }
    if (const toml::array* files = t.OptTableArray("files")) {
      size_t fi = 0;
      for (const toml::node& fe : *files) {
        TableReader ft(*fe.as_table(), Indexed(t.path() + L".files", fi++));
        ft.Expect({"source", "target", "name", "install", "remove", "flags", "register", "register_order",
                   "font_title", "app_path", "app_path_folders", "install_command"});
        c.files.push_back(ReadFileSpec(ft, c));
      }
    }
    ReadAssembly(t, c);
    t.Finish();
    // Names are compared without regard to case, as the search for parents below does; two that
    // differ in case alone would make a parent ambiguous.
    for (const ComponentSpec& other : project.components)
      if (EqualsNoCase(other.name, c.name)) Fail(c.pos, L"component '" + c.name + L"' is defined twice");
    project.components.push_back(std::move(c));
  }
  // Parents must exist and must not form a cycle.
  for (const ComponentSpec& c : project.components) {
    const ComponentSpec* at = &c;
    // Walks up from each component to its root. Without a cycle a walk among n components takes
    // fewer than n steps, so a depth above n proves a loop. If A and B name each other, n is 2,
    // the walk goes B, A, B, and at depth 3 it is stopped.
    for (size_t depth = 0; !at->parent.empty(); ++depth) {
      auto it = std::find_if(project.components.begin(), project.components.end(),
                             [&](const ComponentSpec& o) { return EqualsNoCase(o.name, at->parent); });
      if (it == project.components.end())
        Fail(at->pos, L"component '" + at->name + L"' names the unknown parent '" + at->parent + L"'");
      if (depth > project.components.size()) Fail(c.pos, L"component '" + c.name + L"' is its own ancestor");
      // A pointer into the vector is fine here, because no component is added any more during the
      // walk.
      at = &*it;
    }
  }
}

// Accepts a number of bytes or a text with a unit and returns bytes. A missing key gives 0, the
// same as a size of 0 in the project.
uint64_t ReadVolumeSize(TableReader& t) {
  const toml::node* n = t.Find("volume_size");
  if (!n) return 0;
  uint64_t size = 0;
  if (n->is_integer()) {
    int64_t v = n->as_integer()->get();
    if (v < 0) Fail(PosOf(n->source()), L"key 'archive.volume_size' must not be negative");
    size = static_cast<uint64_t>(v);
  } else if (n->is_string()) {
    std::wstring text = W(n->as_string()->get());
    // Digits only: the C conversion would take "-1" as the largest number and
    // wrap a number too large for 64 bits.
    const size_t digits = text.find_first_not_of(L"0123456789");
    const std::wstring unit = digits == std::wstring::npos ? L"" : text.substr(digits);
    // The units are upper case only, and anything else gives scale 0, which is refused below:
    // "650m" fails. "650M" splits into 650 and M and ends as 650 * 1048576 = 681574400 bytes.
    uint64_t scale = unit.empty() ? 1 : unit == L"K" ? 1024ull : unit == L"M" ? 1ull << 20 : unit == L"G" ? 1ull << 30 : 0;
    if (digits == 0 || scale == 0)
      Fail(PosOf(n->source()), L"key 'archive.volume_size' must be a number of bytes or a text such as \"650M\" "
                               L"(units K, M, G), not '" + text + L"'");
    // The conversion sets errno on overflow but does not clear it on success, so a leftover ERANGE
    // would be taken for its result.
    errno = 0;
    const unsigned long long v = std::wcstoull(text.c_str(), nullptr, 10);
    // Divides the limit instead of multiplying the value, since the product itself could wrap.
    // With G the largest number allowed is 17179869183.
    if (errno == ERANGE || v > UINT64_MAX / scale)
      Fail(PosOf(n->source()), L"key 'archive.volume_size' is out of range: '" + text + L"'");
    size = v * scale;
  } else {
    t.WrongType("volume_size", *n, L"an integer or a text such as \"650M\"");
  }
  // Tested after scaling, so both forms obey the same limit: "3K" is 3072 and is refused, "4K" is
  // exactly 4096 and passes.
  if (size != 0 && size < 4096) Fail(PosOf(n->source()), L"key 'archive.volume_size' must be 0 or at least 4096 bytes");
  return size;
}

// The packages a run downloads need the address to download them from; a
// downloaded package is one file, so it cannot be split into volumes.
void CheckDownloads(const Project& project) {
  const ArchiveSpec& a = project.archive;
  const bool web = a.placement == ArchivePlacement::Web;
  if (!a.downloadUrl.empty() && a.downloadUrl.find(L"://") == std::wstring::npos)
    Fail(a.pos, L"key 'archive.download_url' must be an address such as \"https://example.com/packages/\", not '" +
                    a.downloadUrl + L"'");
  if (web && a.downloadUrl.empty()) Fail(a.pos, L"placement = \"web\" needs key 'archive.download_url'");
  if (web && a.volumeSize != 0) Fail(a.pos, L"key 'archive.volume_size' cannot be used with placement = \"web\": each downloaded package is one file");
  // A component with its own package needs the address whatever the placement of the main archive,
  // so this loop does not depend on web. It needs the components to have been read.
  for (const ComponentSpec& c : project.components) {
    if (!(c.flags & kComponentOwnPackage)) continue;
    if (a.downloadUrl.empty())
      Fail(c.pos, L"component '" + c.name + L"' has its own package, which is downloaded: key 'archive.download_url' is needed");
    // The characters < and > are not listed because ReadComponents has already refused them in
    // every component name.
    if (c.name.find_first_of(L"\\/:*?\"|") != std::wstring::npos)
      Fail(c.pos, L"component '" + c.name + L"' has its own package named after it: its name must be a file name");
  }
}

void ReadArchive(TableReader& root, Project& project) {
  ArchiveSpec& a = project.archive;
  const toml::table* table = root.OptTable("archive");
  // The check runs even without an [archive] table, since a component with its own package needs a
  // download address then too.
  if (!table) return CheckDownloads(project);
  TableReader t(*table, L"archive");
  t.Expect({"format", "level", "password", "password_env", "mask_password", "volume_size", "placement",
            "download_url"});
  a.pos = t.pos();
  if (const toml::node* n = t.Find("format")) {
    std::wstring f = t.String(*n, "format");
    if (f == L"zlib") a.format = ArchiveFormat::Zlib;
    else if (f == L"lzma") a.format = ArchiveFormat::Lzma;
    else if (f == L"lzma2") a.format = ArchiveFormat::Lzma2;
    else Fail(PosOf(n->source()), L"key 'archive.format' must be one of zlib, lzma, lzma2, not '" + f + L"'");
  }
  if (const toml::node* n = t.Find("level")) {
    int64_t v = t.Integer(*n, "level");
    if (v < 0 || v > 9) Fail(PosOf(n->source()), L"key 'archive.level' must lie between 0 and 9");
    a.level = static_cast<uint32_t>(v);
  }
  // A password in the project file is kept only for throw-away packages; the
  // environment variable keeps it out of the files under version control.
  const toml::node* literal = t.Find("password");
  const toml::node* env = t.Find("password_env");
  // Both keys are looked up before either is read, so giving both is refused even if the variable
  // is not set.
  if (literal && env) Fail(PosOf(env->source()), L"keys 'archive.password' and 'archive.password_env' exclude each other");
  std::wstring password;
  SourcePos where;
  if (literal) {
    password = t.String(*literal, "password");
    where = PosOf(literal->source());
  } else if (env) {
    std::wstring name = t.String(*env, "password_env");
    where = PosOf(env->source());
    // The variable is asked for only when its name is not empty, and one that exists but is empty
    // counts as not set. An empty password reaching the check below can therefore only come from
    // the literal key.
    if (name.empty() || !EnvironmentValue(name, password) || password.empty())
      Fail(where, L"environment variable '" + name + L"' (archive.password_env) is not set");
  }
  if (literal || env) {
    // The password dialog takes at most 63 characters in the ANSI code page of
    // the target machine; printable ASCII is the same in every code page.
    if (password.empty() || password.size() > 63 ||
        !std::all_of(password.begin(), password.end(), [](wchar_t c) { return c >= 0x20 && c < 0x7F; }))
      Fail(where, L"the archive password must be 1 to 63 printable ASCII characters");
    // Copies wchar_t to char one by one. This loses nothing, because the check above lets through
    // only 0x20 to 0x7E.
    a.password.assign(password.begin(), password.end());
  }
  a.maskPassword = t.OptBoolean("mask_password").value_or(true);
  a.volumeSize = ReadVolumeSize(t);
  if (const toml::node* n = t.Find("placement")) {
    std::wstring p = t.String(*n, "placement");
    if (p == L"appended") a.placement = ArchivePlacement::Appended;
    else if (p == L"separate") a.placement = ArchivePlacement::Separate;
    else if (p == L"web") a.placement = ArchivePlacement::Web;
    else Fail(PosOf(n->source()), L"key 'archive.placement' must be one of appended, separate, web, not '" + p + L"'");
  }
  a.downloadUrl = t.OptString("download_url").value_or(L"");
  t.Finish();
  // Must follow the reading of volume size, placement and address, as the rules it checks tie
  // these three together.
  CheckDownloads(project);
}

// A missing key leaves out untouched. An empty path is refused because emptiness marks a file that
// was not given, which is how RequireExtensionLibrary tests for the library.
void ReadSupportFile(TableReader& root, std::string_view key, SupportFile& out) {
  const toml::node* n = root.Find(key);
  if (!n) return;
  out.path = root.String(*n, key);
  out.pos = PosOf(n->source());
  if (out.path.empty()) Fail(out.pos, L"key '" + W(key) + L"' must not be empty");
}

void ReadStoredFiles(TableReader& root, Project& project) {
  const toml::array* files = root.OptTableArray("stored_files");
  if (!files) return;
  size_t index = 0;
  for (const toml::node& e : *files) {
    TableReader t(*e.as_table(), Indexed(L"stored_files", index++));
    t.Expect({"source", "name"});
    StoredFileSpec s;
    s.pos = t.pos();
    s.source = t.RequireString("source");
    CheckNotEmpty(t, "source", s.source);
    size_t slash = s.source.find_last_of(L"\\/");
    // Without a name the last part of the source is taken: "docs\Read.txt" gives "Read.txt". The
    // check below covers this derived name too, so a source like "docs\*.txt" is refused.
    s.name = t.OptString("name").value_or(slash == std::wstring::npos ? s.source : s.source.substr(slash + 1));
    if (s.name.empty() || s.name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
      Fail(t.KeyPos("name"), L"key '" + t.KeyPath("name") + L"' must be a plain file name");
    t.Finish();
    // This compares only the files listed here. The programs of prerequisites come in later, and
    // ReadPrerequisiteProgram compares those itself.
    for (const StoredFileSpec& other : project.storedFiles)
      if (EqualsNoCase(other.name, s.name)) Fail(s.pos, L"stored file '" + s.name + L"' is given twice");
    project.storedFiles.push_back(std::move(s));
  }
}

// Turns any TOML value into a field value, calling itself for the elements of arrays. Which kind
// the record's field expects is not known here. A value of another type, such as a float or a
// date, is refused with its path.
RawValue ReadRawValue(const toml::node& node, const std::wstring& path) {
  RawValue v;
  v.pos = PosOf(node.source());
  if (node.is_integer()) {
    v.kind = RawValue::Kind::Integer;
    v.integer = node.as_integer()->get();
  } else if (node.is_boolean()) {
    v.kind = RawValue::Kind::Integer;
    // Fields have no boolean kind of their own here, so true and false are stored as the numbers 1
    // and 0.
    v.integer = node.as_boolean()->get() ? 1 : 0;
  } else if (node.is_string()) {
    v.kind = RawValue::Kind::String;
    v.text = W(node.as_string()->get());
  } else if (node.is_array()) {
    v.kind = RawValue::Kind::Array;
    v.items = std::make_shared<RawArray>();
    size_t i = 0;
    // The path grows by an index at each level, so that a fault deep in nested arrays names the
    // exact element.
    for (const toml::node& e : *node.as_array()) v.items->push_back(ReadRawValue(e, Indexed(path, i++)));
  } else if (node.is_table()) {
    v.kind = RawValue::Kind::LocalText;
    // The localized-text reader, with the element's full path as its key name.
    toml::table holder;
    TableReader anchor(holder, L"");
    v.local = ReadLocalText(anchor, WideToUtf8(path), node);
  } else {
    Fail(v.pos, L"'" + path + L"' cannot be " + std::wstring(TypeName(node)));
  }
  return v;
}

// Packs four characters into a number with the first in the lowest byte: "a213" gives 0x33313261.
// It reads exactly text[0] to text[3], so callers must pass at least four characters. The result
// is compared with the kTag constants of the record types.
uint32_t TagFromText(const std::wstring& text) {
  uint32_t tag = 0;
  for (size_t i = 0; i < 4; ++i) tag |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return tag;
}

void ReadRecords(TableReader& root, Project& project) {
  const toml::array* records = root.OptTableArray("records");
  if (!records) return;
  size_t index = 0;
  for (const toml::node& e : *records) {
    TableReader t(*e.as_table(), Indexed(L"records", index++));
    t.Expect({"type", "name", "id", "fields"});
    RawRecordSpec r;
    r.pos = t.pos();
    const toml::node& typeNode = t.Require("type");
    std::wstring type = t.String(typeNode, "type");
    // Printable ASCII only, which also means that TagFromText's cut to one byte per character
    // loses nothing.
    if (type.size() != 4 || !std::all_of(type.begin(), type.end(), [](wchar_t c) { return c >= 0x20 && c < 0x7F; }))
      Fail(PosOf(typeNode.source()), L"key '" + t.KeyPath("type") + L"' must be a type tag of four ASCII characters, not '" + type + L"'");
    r.tag = TagFromText(type);
    r.name = t.OptString("name").value_or(L"");
    if (const toml::node* n = t.Find("id")) {
      int64_t id = t.Integer(*n, "id");
      // An id of 0 stands for "no id" in the check below, so it cannot be given as a value.
      if (id == 0) Fail(PosOf(n->source()), L"key '" + t.KeyPath("id") + L"' must not be 0");
      // TOML integers are signed, so an id from 2^63 upwards has to be written as a negative
      // number: -1 becomes 18446744073709551615.
      r.id = static_cast<uint64_t>(id);
    }
    if (r.name.empty() && r.id == 0) Fail(r.pos, L"record [" + t.path() + L"] needs a name or an id");
    if (const toml::node* n = t.Find("fields")) {
      // Find returns a node of any type, so the type must be tested before as_array() is
      // dereferenced.
      if (!n->is_array()) t.WrongType("fields", *n, L"an array");
      size_t i = 0;
      for (const toml::node& f : *n->as_array()) r.fields.push_back(ReadRawValue(f, Indexed(t.KeyPath("fields"), i++)));
    }
    t.Finish();
    project.records.push_back(std::move(r));
  }
}

// ---- sequences ----
// How a friendly key of an action becomes a record field.
enum class KeyKind {
  Value,        // the value as a field value of any kind
  SequenceRef,  // a sequence name; "aseq:" is implied
  ActionRef,    // an action of the same sequence by name (resolved by the database builder)
  OptionState,  // a selection command by name or number
  FolderList,   // a string, a table of texts per language or an array of folders
  Bit,          // a boolean that sets bits of a numeric field
  ScriptLanguage,  // a script's language by name
  ScriptFile,   // a file (relative to the project file) whose text is the script
  RunKey,       // a post-boot program's key by name: bits 16-17 of the flags
};

// One row of the table below: in actions of type tag, key fills field in the way kind says. Only
// Bit rows use bits.
struct ActionKey {
  const char* tag;  // null: every action type
  const char* key;
  const wchar_t* field;
  KeyKind kind;
  uint32_t bits = 0;
};

// FindActionKey takes the first row that fits, so a key must not have two rows that apply to the
// same type. Rows may share a field: Bit rows are combined with each other and with the number in
// "flags", while "script" and "file" both give ScriptText and are refused together by Give. A key
// may mean different things in different types, as "file" does in a205 and a214.
constexpr ActionKey kActionKeys[] = {
    {nullptr, "flags", L"ActionFlags", KeyKind::Value},
    {nullptr, "silent", L"ActionFlags", KeyKind::Bit, 0x1},
    {nullptr, "not_journaled", L"ActionFlags", KeyKind::Bit, 0x2},
    {nullptr, "ask", L"ActionFlags", KeyKind::Bit, 0x4},
    {nullptr, "skip_when_quiet", L"ActionFlags", KeyKind::Bit, 0x8},
    {nullptr, "cpu_mask", L"CpuMask", KeyKind::Value},
    {nullptr, "platform_mask", L"PlatformMask", KeyKind::Value},
    {nullptr, "platform_test", L"PlatformTest", KeyKind::Value},
    {nullptr, "description_id", L"DescriptionId", KeyKind::Value},
    {nullptr, "condition", L"Condition", KeyKind::Value},
    {nullptr, "description", L"Description", KeyKind::Value},
    {nullptr, "question", L"Question", KeyKind::Value},
    {"a001", "sequence", L"Target", KeyKind::SequenceRef},
    {"a002", "sequence", L"Target", KeyKind::SequenceRef},
    {"a006", "action", L"Target", KeyKind::ActionRef},
    {"a207", "option", L"OptionName", KeyKind::Value},
    {"a207", "state", L"RequestedState", KeyKind::OptionState},
    {"a212", "indirect", L"ActionFlags", KeyKind::Bit, 0x10},
    {"a213", "indirect", L"ActionFlags", KeyKind::Bit, 0x10},
    {"a213", "variable", L"SymbolName", KeyKind::Value},
    {"a213", "value", L"Value", KeyKind::Value},
    {"a214", "indirect", L"ActionFlags", KeyKind::Bit, 0x10},
    {"a214", "variable", L"ResultSymbol", KeyKind::Value},
    {"a214", "file", L"FileName", KeyKind::Value},
    {"a214", "folders", L"FolderList", KeyKind::FolderList},
    {"a214", "subfolders", L"SearchFlags", KeyKind::Bit, 0x1},
    {"a214", "full_path", L"SearchFlags", KeyKind::Bit, 0x2},
    {"a214", "directories", L"SearchFlags", KeyKind::Bit, 0x4},
    // Programs (a206), scripts (a205) and their shared base (a215).
    {"a206", "program", L"Program", KeyKind::Value},
    {"a206", "arguments", L"Arguments", KeyKind::Value},
    {"a206", "working_folder", L"WorkingFolder", KeyKind::Value},
    {"a206", "verb", L"Verb", KeyKind::Value},
    {"a206", "stored_file", L"StoredFileRef", KeyKind::Value},
    {"a205", "script", L"ScriptText", KeyKind::Value},
    {"a205", "file", L"ScriptText", KeyKind::ScriptFile},
    {"a205", "working_folder", L"WorkingFolder", KeyKind::Value},
    {"a205", "language", L"ScriptKind", KeyKind::ScriptLanguage},
    {"a215", "wait", L"ActionFlags", KeyKind::Bit, 0x200000},
    {"a215", "wait_time", L"WaitTime", KeyKind::Value},
    {"a215", "show", L"ShowMode", KeyKind::Value},
    {"a215", "second_process", L"SecondProcess", KeyKind::Value},
    {"a215", "fail_unless_zero", L"ActionFlags", KeyKind::Bit, 0x20},
    {"a215", "fail_if_zero", L"ActionFlags", KeyKind::Bit, 0x40},
    {"a215", "hidden_arguments", L"ActionFlags", KeyKind::Bit, 0x80},
    {"a215", "at_install", L"ActionFlags", KeyKind::Bit, 0x10000},
    {"a215", "at_commit", L"ActionFlags", KeyKind::Bit, 0x20000},
    {"a215", "at_rollback", L"ActionFlags", KeyKind::Bit, 0x40000},
    {"a215", "shell", L"ActionFlags", KeyKind::Bit, 0x100000},
    {"a215", "not_cancellable", L"ActionFlags", KeyKind::Bit, 0x400000},
    {"a215", "hide_setup", L"ActionFlags", KeyKind::Bit, 0x800000},
    {"a215", "as_desktop_user", L"ActionFlags", KeyKind::Bit, 0x2000000},
    // Calls of the extension library's functions (a208).
    {"a208", "function", L"FunctionName", KeyKind::Value},
    {"a208", "argument", L"Argument", KeyKind::Value},
    {"a208", "hidden_arguments", L"ActionFlags", KeyKind::Bit, 0x80},
    {"a208", "at_install", L"ActionFlags", KeyKind::Bit, 0x10000},
    {"a208", "at_commit", L"ActionFlags", KeyKind::Bit, 0x20000},
    {"a208", "at_rollback", L"ActionFlags", KeyKind::Bit, 0x40000},
    // Programs after the next restart (a211).
    {"a211", "program", L"Program", KeyKind::Value},
    {"a211", "arguments", L"Arguments", KeyKind::Value},
    {"a211", "run_key", L"ActionFlags", KeyKind::RunKey},
    {"a211", "safe_mode", L"ActionFlags", KeyKind::Bit, 0x100000},
    {"a211", "delete_after_run", L"ActionFlags", KeyKind::Bit, 0x200000},
    {"a211", "name_product_code", L"ActionFlags", KeyKind::Bit, 0x400000},
    {"a211", "name_session", L"ActionFlags", KeyKind::Bit, 0x800000},
    {"a211", "current_user", L"ActionFlags", KeyKind::Bit, 0x1000000},
    {"a211", "local_machine", L"ActionFlags", KeyKind::Bit, 0x2000000},
};

// Languages of "run_script" and the keys of "run_after_restart".
constexpr NamedValue kScriptLanguages[] = {{L"batch", 0}, {L"vbscript", 1}, {L"jscript", 2}, {L"powershell", 3}};
// These values must stay within 0 to 3, since ReadRunKeyKey has two bits to put them in.
constexpr NamedValue kRunKeys[] = {{L"run", 0}, {L"run_once", 1}, {L"run_services", 2}, {L"run_services_once", 3}};

// Selection commands of "set_option".
constexpr NamedValue kOptionCommands[] = {{L"default", 0},  {L"unavailable", 1}, {L"disabled", 2}, {L"not_selected", 3},
                                          {L"selected", 4}, {L"fixed", 5},       {L"toggle", 6}};

// The keys of the programs' base type (a215) apply to the types derived from it.
bool KeyApplies(const ActionKey& k, uint32_t tag) {
  if (!k.tag) return true;
  const uint32_t keyTag = TagFromText(W(k.tag));
  // The type a210 has no rows of its own in the table, so this line and the rows for every type
  // give it all its friendly keys. A further type that is to share the a215 keys must be added
  // here.
  if (keyTag == rec::a215::kTag) return tag == rec::a205::kTag || tag == rec::a206::kTag || tag == rec::a210::kTag;
  return keyTag == tag;
}

// Null is no fault: ReadActionKey then takes the key for the name of a record field. The
// comparison is exact, so "Condition" is not the friendly key "condition" but the field of that
// name.
const ActionKey* FindActionKey(uint32_t tag, std::string_view key) {
  for (const ActionKey& k : kActionKeys)
    if (key == k.key && KeyApplies(k, tag)) return &k;
  return nullptr;
}

// A number, or a name of the table.
RawValue NamedNumber(TableReader& t, const toml::node& v, const std::string& key, std::span<const NamedValue> names) {
  // The kind is not set here, nor in AddCollectedBits: both rely on a new RawValue being an
  // integer.
  RawValue value;
  value.pos = PosOf(v.source());
  if (v.is_integer()) {
    // A number is passed on without a look at the names, so a value that has no name in the table
    // can be given as well.
    value.integer = v.as_integer()->get();
    return value;
  }
  std::wstring text = t.String(v, key);
  std::wstring known;
  for (const NamedValue& n : names) {
    if (text == n.name) {
      value.integer = n.value;
      return value;
    }
    // The names are collected during the search, so the message has the complete list when none
    // matched.
    known += (known.empty() ? L"" : L", ") + std::wstring(n.name);
  }
  Fail(value.pos, L"key '" + t.KeyPath(key) + L"' must be a number or one of " + known + L", not '" + text + L"'");
}

RawValue TextValue(std::wstring text, SourcePos pos) {
  RawValue v;
  v.kind = RawValue::Kind::String;
  v.text = std::move(text);
  v.pos = pos;
  return v;
}

// What the readers of one action's keys share: the fields given so far (by
// which key) and the bits that boolean keys collect per field.
struct ActionRead {
  // The references lead to the parameters and locals of ReadAction, so an ActionRead must not be
  // kept beyond that call.
  TableReader& t;
  const std::wstring& path;
  const std::wstring& directory;  // the project file's folder
  ActionSpec& a;
  std::map<std::wstring, std::wstring> givenBy;  // field -> the key that gave it
  // Kept apart from givenBy because several boolean keys may share a field, whereas Give allows
  // one key per field. The position is that of the key read last.
  std::map<std::wstring, std::pair<uint32_t, SourcePos>> bits;
  bool ask = false;
  bool hasQuestion = false;

  // Adds a field and refuses a second key for it. emplace leaves an existing entry alone, so
  // it->second is still the earlier key and the message can name both. A friendly key also clashes
  // with the plain field name: "script" and "ScriptText" cannot be given together.
  void Give(const std::wstring& field, const std::string& key, RawValue value) {
    auto [it, fresh] = givenBy.emplace(field, W(key));
    if (!fresh)
      Fail(value.pos, L"keys '" + it->second + L"' and '" + W(key) + L"' of [" + path + L"] both give the field " + field);
    a.fields.emplace_back(field, std::move(value));
  }
};

// Friendly names are looked up first, then any four printable ASCII characters are taken as a tag.
// Both ways give the same number, so the rest of the code need not know how the type was written.
uint32_t ReadActionType(TableReader& t) {
  const toml::node& typeNode = t.Require("type");
  std::wstring type = t.String(typeNode, "type");
  if (const ActionKind* kind = FindActionKind(type)) return TagFromText(W(kind->tag));
  if (type.size() == 4 && std::all_of(type.begin(), type.end(), [](wchar_t c) { return c >= 0x20 && c < 0x7F; }))
    return TagFromText(type);
  Fail(PosOf(typeNode.source()), L"key '" + t.KeyPath("type") + L"' must be an action type tag (\"a213\") or one of " +
                                     FriendlyActionNames() + L", not '" + type + L"'");
}

// One reader per kind of friendly key.
using ActionKeyReader = void (*)(ActionRead& r, const ActionKey& actionKey, const std::string& key,
                                 const toml::node& v, SourcePos pos);

void ReadValueKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v, SourcePos) {
  r.Give(actionKey.field, key, ReadRawValue(v, r.t.KeyPath(key)));
}

void ReadSequenceRefKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v,
                        SourcePos pos) {
  std::wstring name = r.t.String(v, key);
  if (name.empty()) Fail(pos, L"key '" + r.t.KeyPath(key) + L"' must name a sequence");
  // rfind from position 0 tests whether the name starts with the prefix. "Install" becomes
  // "aseq:Install", and a name already written as "aseq:Install" stays as it is.
  r.Give(actionKey.field, key, TextValue(name.rfind(L"aseq:", 0) == 0 ? name : L"aseq:" + name, pos));
}

void ReadActionRefKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v,
                      SourcePos pos) {
  std::wstring name = r.t.String(v, key);
  if (name.empty()) Fail(pos, L"key '" + r.t.KeyPath(key) + L"' must name an action");
  RawValue value = TextValue(name, pos);
  // Marked as an action name instead of being looked up here, since the action meant may stand
  // further down in the sequence and not have been read yet.
  value.kind = RawValue::Kind::ActionName;
  r.Give(actionKey.field, key, std::move(value));
}

void ReadOptionStateKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v,
                        SourcePos) {
  r.Give(actionKey.field, key, NamedNumber(r.t, v, key, kOptionCommands));
}

void ReadScriptLanguageKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v,
                           SourcePos) {
  r.Give(actionKey.field, key, NamedNumber(r.t, v, key, kScriptLanguages));
}

// The script's text from a file: UTF-8 (a byte order mark is dropped), as if
// it were written in the project.
void ReadScriptFileKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v,
                       SourcePos pos) {
  const std::wstring name = r.t.String(v, key);
  CheckNotEmpty(r.t, key.c_str(), name);
  std::vector<uint8_t> bytes;
  // Relative names start from the project file's folder, so the result does not depend on the
  // directory the builder is started in.
  const std::wstring path = JoinPath(r.directory, name);
  if (Status error = ReadWholeFile(path, bytes))
    Fail(pos, L"key '" + r.t.KeyPath(key) + L"': the script file '" + name + L"' cannot be read (error " +
                  std::to_wstring(error) + L")");
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Left in place, the mark would become the first character of the script. The view only moves
  // its start; bytes still owns the text and must live until it is decoded.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::wstring script;
  if (!DecodeUtf8(text, script))
    Fail(pos, L"key '" + r.t.KeyPath(key) + L"': the script file '" + name + L"' is not UTF-8 text");
  r.Give(actionKey.field, key, TextValue(std::move(script), pos));
}

// The key of a program after the next restart: bits 16 and 17 of its flags.
void ReadRunKeyKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v,
                   SourcePos pos) {
  // Goes into the collected bits and not through Give, so that it can stand beside "safe_mode" and
  // the other boolean keys of the same field. The lookup creates the entry with a mask of 0, so
  // "run" too gives the field.
  auto& [mask, where] = r.bits[actionKey.field];
  // "run_once" is 1 and gives 0x10000; "run_services_once" is 3 and gives 0x30000.
  mask |= static_cast<uint32_t>(NamedNumber(r.t, v, key, kRunKeys).integer & 3) << 16;
  where = pos;
}

void ReadFolderListKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v,
                       SourcePos pos) {
  // A single text or a table of texts per language is stored as it is; only an array needs
  // joining.
  if (!v.is_array()) {
    r.Give(actionKey.field, key, ReadRawValue(v, r.t.KeyPath(key)));
    return;
  }
  std::wstring joined;
  size_t i = 0;
  for (const toml::node& e : *v.as_array()) {
    if (!e.is_string()) Fail(PosOf(e.source()), L"elements of '" + r.t.KeyPath(key) + L"' must be strings");
    // The count is 0 for the first element alone, so the separator goes between the folders: two
    // of them, A and B, give "A;B". An empty array gives an empty text.
    joined += (i++ ? L";" : L"") + W(e.as_string()->get());
  }
  r.Give(actionKey.field, key, TextValue(joined, pos));
}

void ReadBitKey(ActionRead& r, const ActionKey& actionKey, const std::string& key, const toml::node& v, SourcePos pos) {
  bool on = r.t.Boolean(v, key);
  if (key == "ask") r.ask = on;
  // The entry is made for false as well, so "silent = false" alone still gives ActionFlags, with
  // the value 0. A false does not take a bit away that the number in "flags" sets.
  auto& [mask, where] = r.bits[actionKey.field];
  if (on) mask |= actionKey.bits;
  where = pos;
}

// A new KeyKind needs a case here; without one it would be read as a plain value by the return at
// the end.
ActionKeyReader KeyReaderFor(KeyKind kind) {
  switch (kind) {
    case KeyKind::Value: return ReadValueKey;
    case KeyKind::SequenceRef: return ReadSequenceRefKey;
    case KeyKind::ActionRef: return ReadActionRefKey;
    case KeyKind::OptionState: return ReadOptionStateKey;
    case KeyKind::ScriptLanguage: return ReadScriptLanguageKey;
    case KeyKind::ScriptFile: return ReadScriptFileKey;
    case KeyKind::RunKey: return ReadRunKeyKey;
    case KeyKind::FolderList: return ReadFolderListKey;
    case KeyKind::Bit: return ReadBitKey;
  }
  return ReadValueKey;
}

// One key of the action's table other than "type".
void ReadActionKey(ActionRead& r, const std::string& key, const toml::node& v) {
  SourcePos pos = PosOf(v.source());
  if (key == "name" || key == "Name") {  // the friendly key and the field name both name the action
    r.a.name = r.t.String(v, key);
    // Both spellings give the field Name, so Give refuses an action that uses the two at once. The
    // copy in a.name serves the check for duplicate names and the messages.
    r.Give(L"Name", key, TextValue(r.a.name, pos));
    return;
  }
  const ActionKey* actionKey = FindActionKey(r.a.tag, key);
  if (!actionKey) {
    // Any other key names a field of the record (checked by the database builder).
    r.Give(W(key), key, ReadRawValue(v, r.t.KeyPath(key)));
    return;
  }
  if (key == "question") r.hasQuestion = true;
  KeyReaderFor(actionKey->kind)(r, *actionKey, key, v, pos);
}

// Flags given as booleans add their bits to the number given for the field.
void AddCollectedBits(ActionRead& r) {
  for (auto& [field, entry] : r.bits) {
    auto it = std::find_if(r.a.fields.begin(), r.a.fields.end(), [&](const auto& f) { return f.first == field; });
    // No key gave the field as a number, so it is created from the bits alone, at the position of
    // the last boolean key that touched it.
    if (it == r.a.fields.end()) {
      RawValue value;
      value.integer = entry.first;
      value.pos = entry.second;
      r.a.fields.emplace_back(field, std::move(value));
    } else if (it->second.kind == RawValue::Kind::Integer) {
      it->second.integer |= entry.first;
    }
  }
}

// Reads one action of a sequence. There is no list of expected keys here, because every key that
// is not a friendly one counts as the name of a record field.
ActionSpec ReadAction(const toml::table& table, const std::wstring& path, const std::wstring& directory) {
  TableReader t(table, path);
  ActionSpec a;
  a.pos = t.pos();
  a.tag = ReadActionType(t);
  ActionRead r{t, path, directory, a, {}, {}};
  // The table hands out its keys sorted and not as written. What depends on two keys together
  // therefore waits until the loop has ended.
  for (auto&& [k, v] : table) {
    std::string key(k.str());
    if (key != "type") ReadActionKey(r, key, v);
  }
  // Judged after the loop, since "ask" sorts before "question". Either the friendly key or the
  // field name Question will do.
  if (r.ask && !r.hasQuestion && !r.givenBy.count(L"Question"))
    Fail(t.KeyPos("ask"), L"key '" + t.KeyPath("ask") + L"' needs a 'question'");
  AddCollectedBits(r);
  return a;
}

void ReadSequences(TableReader& root, Project& project) {
  const toml::array* sequences = root.OptTableArray("sequences");
  if (!sequences) return;
  size_t index = 0;
  for (const toml::node& e : *sequences) {
    std::wstring path = Indexed(L"sequences", index++);
    TableReader t(*e.as_table(), path);
    t.Expect({"name", "event_id", "actions"});
    SequenceSpec s;
    s.pos = t.pos();
    s.name = t.RequireString("name");
    CheckNotEmpty(t, "name", s.name);
    for (const SequenceSpec& other : project.sequences)
      if (EqualsNoCase(other.name, s.name)) Fail(s.pos, L"sequence '" + s.name + L"' is given twice");
    s.eventId = ReadU32(t, "event_id", 0);
    if (const toml::array* actions = t.OptTableArray("actions")) {
      size_t ai = 0;
      for (const toml::node& a : *actions) {
        // project.directory must already be set, as script files are looked up from it;
        // ParseProjectText does this before any reading.
        ActionSpec action = ReadAction(*a.as_table(), Indexed(t.KeyPath("actions"), ai++), project.directory);
        // Unnamed actions may occur any number of times. Names must be unique only within their
        // sequence, since a reference to an action looks in its own sequence.
        if (!action.name.empty())
          for (const ActionSpec& other : s.actions)
            if (EqualsNoCase(other.name, action.name))
              Fail(action.pos, L"sequence '" + s.name + L"' has two actions named '" + action.name + L"'");
        s.actions.push_back(std::move(action));
      }
    }
    t.Finish();
    project.sequences.push_back(std::move(s));
  }
}

// A library call without a library could only fail when the setup runs.
void RequireExtensionLibrary(const Project& project) {
  // With a library named there is nothing to check. Otherwise the actions are judged by tag, which
  // finds a call however its type was written in the project.
  if (!project.extensionLibrary.path.empty()) return;
  for (const SequenceSpec& s : project.sequences)
    for (const ActionSpec& a : s.actions)
      if (a.tag == rec::a208::kTag)
        Fail(a.pos, L"action '" + (a.name.empty() ? std::wstring(L"call_library") : a.name) +
                        L"' calls the extension library, but the project names none (key 'extension_library')");
}

void ReadProject(const toml::table& root, Project& project) {
  TableReader top(root, L"");
  top.Expect({"product", "variables", "components", "readme", "icon", "stored_files", "archive", "signing", "texts",
               "records", "sequences", "folders", "shortcuts", "registry", "ini", "environment", "services", "bitmaps",
               "rich_texts", "icons", "upgrades", "prerequisites", "add_ons", "extension_library", "wizard"});
  // Comes before the upgrades, which compare their codes with the product's.
  ReadProduct(top, project);
  ReadVariables(top, project);
  // Comes before the archive, because CheckDownloads goes through the components for those with
  // their own package.
  ReadComponents(top, project);
  ReadInstallItems(top, project);
  ReadSupportFile(top, "readme", project.readme);
  ReadSupportFile(top, "icon", project.icon);
  ReadSupportFile(top, "extension_library", project.extensionLibrary);
  ReadStoredFiles(top, project);
  // Placed after the stored files, so that a prerequisite's program is compared with all of them
  // and then added to the list.
  ReadOtherProducts(top, project);
  ReadContainerMedia(top, project);
  ReadArchive(top, project);
  ReadSigning(top, project.signing);
  ReadTexts(top, project.texts);
  ReadRecords(top, project);
  ReadSequences(top, project);
  // Needs both the path of the extension library and all sequences, so it cannot run any earlier.
  RequireExtensionLibrary(project);
  ReadWizard(top, project);
  top.Finish();
}

// Gives the form "demo.toml:12:3: text", with the line before the column.
std::wstring Located(const std::wstring& file, SourcePos pos, const std::wstring& text) {
  return file + L":" + std::to_wstring(pos.line) + L":" + std::to_wstring(pos.column) + L": " + text;
}

}  // namespace

Status ParseProjectText(std::string_view text, const std::wstring& displayPath, const std::wstring& directory,
                       Project& project, std::wstring& message) {
  // Starts from an empty Project, so nothing of an earlier parse survives in it. After a fault it
  // holds whatever was read up to that point, so callers must go by the status. The message is
  // written only on failure.
  project = Project{};
  project.displayPath = displayPath;
  project.directory = directory;
  try {
    // The view refers to a temporary string, which lives until the end of this statement and so
    // for the whole parse.
    toml::table root = toml::parse(text, std::string_view(WideToUtf8(displayPath)));
    ReadProject(root, project);
  } catch (const toml::parse_error& e) {
    message = Located(displayPath, PosOf(e.source()), W(e.description()));
    // A fault of syntax and a fault found by the readers give the same status; only the message
    // tells them apart.
    return status::kInvalidData;
  } catch (const ProjectError& e) {
    message = Located(displayPath, e.pos, e.text);
    return status::kInvalidData;
  }
  return 0;
}

Status LoadProjectFile(const std::wstring& path, Project& project, std::wstring& message) {
  std::vector<uint8_t> bytes;
  // If the file cannot be read, the function returns before it touches project, which keeps its
  // former content.
  if (Status error = ReadWholeFile(path, bytes, kMaxProjectBytes)) {
    message = path + (error == status::kFileTooLarge ? L": the project file is larger than 64 MiB"
                                                    : L": cannot read the project file (error " + std::to_wstring(error) + L")");
    return error;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The folder is taken from the full path, so it holds good even when path is a bare file name.
  // Messages still show the path as the caller gave it.
  const std::wstring full = FullPathOf(path);
  const size_t name = full.find_last_of(L"\\/");
  // The trailing separator is kept: "C:\Work\demo.toml" gives "C:\Work\".
  const std::wstring directory = name == std::wstring::npos ? L".\\" : full.substr(0, name + 1);
  Status error = ParseProjectText(text, path, directory, project, message);
  // Set after the parse, because ParseProjectText replaces the whole Project and would wipe it. It
  // is set after a failed parse too.
  project.path = full;
  return error;
}

// These three search the same tables the project is read with, so a number that came from a
// project is given back as the word used there.
const wchar_t* ComponentStateName(int32_t state) { return NameOf(kStates, state); }
const wchar_t* InstallActionName(int32_t action) { return NameOf(kInstallActions, action); }
const wchar_t* RemoveActionName(int32_t action) { return NameOf(kRemoveActions, action); }

}  // namespace vel::builder
