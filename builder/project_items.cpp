/*
 * Turns the tables for folders, shortcuts, registry, INI and environment entries into specs of a
 * Project. Each reader here walks one TOML array, checks an entry and appends its spec last, so an
 * entry that fails a check never reaches its list. ReadInstallItems runs the readers, and
 * ReadComponents checks an entry's owners against project.components, which must be filled before.
 * Registry values, INI keys and environment variables share ReadRule, which joins install action,
 * removal action and list separator in one ValueRule. Errors go through Fail and WrongType, and
 * the code behind them relies on their not returning.
 */
#include "builder/project_items.h"

#include "runtime/char_class.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vel::builder {
namespace {

#ifdef _WIN32
// The model spells out the registry type numbers itself so that it needs no Windows header. Where
// the header is present, this stops the build if a number differs from the system's.
static_assert(registry_type::kString == REG_SZ && registry_type::kExpandString == REG_EXPAND_SZ &&
              registry_type::kBinary == REG_BINARY && registry_type::kDword == REG_DWORD &&
              registry_type::kMultiString == REG_MULTI_SZ && registry_type::kQword == REG_QWORD);
#endif

using namespace project_read;

// Component names and registry roots are compared without regard to case, so "hklm" finds HKLM.
bool SameName(const std::wstring& a, const std::wstring& b) { return EqualsNoCase(a, b); }

}  // namespace

// Gives an empty list when the key is missing, which the model reads as "the product as a whole".
// A single string and an array of strings go through the same lambda, so both get the same check.
ComponentNames ReadComponents(TableReader& t, const Project& project) {
  ComponentNames out;
  const toml::node* n = t.Find("component");
  if (!n) return out;
  auto one = [&](const toml::node& e) {
    std::wstring name = t.String(e, "component");
    bool known = false;
    for (const ComponentSpec& c : project.components) known = known || SameName(c.name, name);
    if (!known) Fail(PosOf(e.source()), L"key '" + t.KeyPath("component") + L"' names the unknown component '" + name + L"'");
    // The name is kept as the item spells it, not as the component does, so a later lookup must
    // ignore case as well. A name listed twice is kept twice.
    out.push_back(name);
  };
  if (n->is_array()) {
    for (const toml::node& e : *n->as_array()) one(e);
    // An empty array would give the same empty list as a missing key and so hand the item to the
    // whole product; it is refused instead.
    if (out.empty()) Fail(PosOf(n->source()), L"key '" + t.KeyPath("component") + L"' must name at least one component");
  } else if (n->is_string()) {
    one(*n);
  } else {
    t.WrongType("component", *n, L"a component name or an array of them");
  }
  return out;
}

namespace {

// Operations of the value model and what removal does by default after each.
constexpr NamedValue kOperations[] = {
    {L"set", 5}, {L"set_if_absent", 1}, {L"update", 2}, {L"prepend", 3}, {L"append", 4}};
constexpr NamedValue kValueRemovals[] = {{L"delete", -3},
                                         {L"delete_if_unchanged", -2},
                                         {L"remove_from_list", -1},
                                         {L"restore", -4},
                                         {L"keep", 0}};

// Supplies the fallback for a missing 'remove' key. With operation append (4) the rule becomes 4
// and -1, so removal takes out the one item; with set (5) the default case gives -3, delete.
int32_t DefaultRemoval(int32_t operation) {
  switch (operation) {
    case 1: return -2;  // what was absent and is still ours
    case 2: return -4;  // a value of someone else's: put it back
    case 3:
    case 4: return -1;  // our item of the list
    default: return -3;
  }
}

// Takes install and removal codes alike. They cannot be confused, because install codes are
// positive and removal codes are zero or negative.
bool IsListOperation(int32_t code) { return code == 3 || code == 4 || code == -1; }

// operation, remove and separator; listSeparator is the separator of lists
// when the table gives none (0: the value cannot be a list).
ValueRule ReadRule(TableReader& t, uint32_t listSeparator) {
  ValueRule r;
  r.installAction = ReadNamed(t, "operation", kOperations, 5);
  // The operation has to be read first, since the default removal depends on it.
  r.removeAction = ReadNamed(t, "remove", kValueRemovals, DefaultRemoval(r.installAction));
  const toml::node* sep = t.Find("separator");
  // Either side makes the value a list: "set" combined with "remove_from_list" needs a separator
  // just as "append" does.
  bool list = IsListOperation(r.installAction) || IsListOperation(r.removeAction);
  if (sep) {
    std::wstring text = t.String(*sep, "separator");
    // The size counts wchar_t units, so on Windows a character stored as a surrogate pair counts
    // as two and is refused.
    if (text.size() != 1) Fail(PosOf(sep->source()), L"key '" + t.KeyPath("separator") + L"' must be one character");
    if (!listSeparator) Fail(PosOf(sep->source()), L"key '" + t.KeyPath("separator") + L"' is not allowed for this type");
    r.separator = text[0];
  } else if (list) {
    // Without a 'separator' key the type's own one is taken: an environment variable with "append"
    // gets ";", an INI value ",". A rule without list operations keeps 0.
    r.separator = listSeparator;
  }
  if (list && !listSeparator) {
    // Points the message at the key that asked for the list: 'operation' if its code is a list
    // operation, otherwise 'remove'. If neither key is found, the position of the table serves.
    const toml::node* where = t.Find("operation");
    if (!where || !IsListOperation(r.installAction)) where = t.Find("remove");
    Fail(where ? PosOf(where->source()) : t.pos(),
         L"[" + t.path() + L"]: a value of this type cannot be a list (prepend, append, remove_from_list)");
  }
  return r;
}

// A text that becomes part of a file name: no folder separators or wildcards.
void CheckPlainName(TableReader& t, std::string_view key, const LocalText& text) {
  // An empty text is bad too, in the default as well as in any language. The characters < and >
  // are let through because they enclose variable names.
  auto bad = [](const std::wstring& s) { return s.empty() || s.find_first_of(L"\\/:*?\"|") != std::wstring::npos; };
  bool wrong = bad(text.defaultText);
  for (const auto& [lang, s] : text.byLanguage) wrong = wrong || bad(s);
  if (wrong) Fail(t.KeyPos(key), L"key '" + t.KeyPath(key) + L"' must be a plain file name (no \\ / : * ? \" |)");
}

// A folder or file text must be a full path: below a variable ("<INSTALLDIR>"),
// a drive ("C:\\") or a share ("\\\\server"); a relative one would depend on the
// setup's current folder.
void CheckRooted(TableReader& t, std::string_view key, const std::wstring& text) {
  // Three forms pass: "<INSTALLDIR>\logs" by its first character, "C:\Data" by letter and colon,
  // and "\\server\share" by the two leading backslashes. The size test keeps text[1] from being
  // read in a one-letter text.
  bool rooted = (!text.empty() && text[0] == L'<') || (text.size() >= 2 && IsLetter(text[0]) && text[1] == L':') ||
                text.rfind(L"\\\\", 0) == 0;
  if (!rooted)
    Fail(t.KeyPos(key), L"key '" + t.KeyPath(key) + L"' must be a full path: begin with a variable such as "
                        L"<INSTALLDIR>, a drive or a share, not '" + text + L"'");
}

void ReadFolders(TableReader& root, Project& project) {
  const toml::array* items = root.OptTableArray("folders");
  if (!items) return;
  // These codes are for folders only. The same numbers mean something else in a ValueRule, where
  // -1 removes an item from a list and -2 deletes an unchanged value.
  static constexpr NamedValue kRemovals[] = {{L"if_empty", -1}, {L"files", -2}, {L"all", -3}, {L"never", 0}};
  size_t index = 0;
  for (const toml::node& e : *items) {
    // The dereference relies on OptTableArray handing out only arrays whose elements are tables.
    // The running index tells the entries apart in messages.
    TableReader t(*e.as_table(), Indexed(L"folders", index++));
    t.Expect({"path", "remove", "temporary", "component"});
    FolderItemSpec f;
    f.pos = t.pos();
    f.path = t.RequireString("path");
    CheckNotEmpty(t, "path", f.path);
    CheckRooted(t, "path", f.path);
    CheckStaysInside(t, "path", f.path);
    f.removeAction = ReadNamed(t, "remove", kRemovals, -1);
    f.temporary = t.OptBoolean("temporary").value_or(false);
    f.components = ReadComponents(t, project);
    t.Finish();
    project.folders.push_back(std::move(f));
  }
}

void ReadShortcuts(TableReader& root, Project& project) {
  const toml::array* items = root.OptTableArray("shortcuts");
  if (!items) return;
  static constexpr NamedValue kShow[] = {{L"normal", window_style::kShowNormal}, {L"maximized", window_style::kShowMaximized},
                                         {L"minimized", window_style::kShowMinNoActive}};
  // The all-users folders; a per-user installation points them at the user's own.
  static constexpr std::pair<const wchar_t*, const wchar_t*> kLocations[] = {
      {L"start_menu", L"<CommonProgramMenuFolder>"},
      {L"desktop", L"<CommonDesktopFolder>"},
      {L"startup", L"<CommonStartupFolder>"}};
  size_t index = 0;
  for (const toml::node& e : *items) {
    TableReader t(*e.as_table(), Indexed(L"shortcuts", index++));
    t.Expect({"name", "target", "arguments", "working_folder", "icon", "icon_index", "show", "description", "location",
              "subfolder", "folder", "run_as_admin", "component"});
    ShortcutSpec s;
    s.pos = t.pos();
    s.name = ReadLocalText(t, "name", t.Require("name"));
    CheckPlainName(t, "name", s.name);
    s.target = t.RequireString("target");
    CheckNotEmpty(t, "target", s.target);
    s.arguments = OptLocalText(t, "arguments").value_or(LocalText{});
    s.description = OptLocalText(t, "description").value_or(LocalText{});
    s.workingFolder = t.OptString("working_folder").value_or(L"");
    // The position is stored beside the text because whether the icon is a file of the package can
    // only be checked when the records are made, long after this table has been read.
    if (const toml::node* n = t.Find("icon")) {
      s.icon = t.String(*n, "icon");
      s.iconPos = PosOf(n->source());
      CheckNotEmpty(t, "icon", s.icon);
    }
    if (auto i = t.OptInteger("icon_index")) {
      // TOML integers have 64 bits, so the range is tested before the cast; otherwise 4294967296
      // would silently become 0. Negative numbers that fit are accepted.
      if (*i < INT32_MIN || *i > INT32_MAX) Fail(t.KeyPos("icon_index"), L"key '" + t.KeyPath("icon_index") + L"' does not fit 32 bits");
      s.iconIndex = static_cast<int32_t>(*i);
    }
    s.showCommand = ReadNamed(t, "show", kShow, window_style::kShowNormal);
    s.runAsAdministrator = t.OptBoolean("run_as_admin").value_or(false);
    const toml::node* location = t.Find("location");
    const toml::node* folder = t.Find("folder");
    const toml::node* subfolder = t.Find("subfolder");
    // The target folder comes either from 'folder', a full path of the project's own, or from
    // 'location' with an optional 'subfolder'. With none of them given, the shortcut goes to the
    // start menu.
    if (location && folder)
      Fail(PosOf(folder->source()), L"keys '" + t.KeyPath("location") + L"' and '" + t.KeyPath("folder") + L"' exclude each other");
    if (folder) {
      if (subfolder) Fail(PosOf(subfolder->source()), L"key '" + t.KeyPath("subfolder") + L"' goes with 'location', not 'folder'");
      s.folder = t.String(*folder, "folder");
      CheckNotEmpty(t, "folder", s.folder);
      CheckRooted(t, "folder", s.folder);
      CheckStaysInside(t, "folder", s.folder);
    } else {
      std::wstring name = location ? t.String(*location, "location") : L"start_menu";
      // This comparison is exact, unlike that of component names: "desktop" matches, "Desktop"
      // does not.
      for (const auto& [key, text] : kLocations)
        if (name == key) s.folder = text;
      // The folder is still empty only if no location matched. The default "start_menu" is in the
      // table, so 'location' was given here and its pointer can be used for the position.
      if (s.folder.empty())
        Fail(PosOf(location->source()), L"key '" + t.KeyPath("location") + L"' must be one of start_menu, desktop, startup, "
                                        L"not '" + name + L"' (a folder of its own is given with 'folder')");
      if (subfolder) {
        std::wstring sub = t.String(*subfolder, "subfolder");
        CheckNotEmpty(t, "subfolder", sub);
        // front() needs a text that is not empty, so CheckNotEmpty has to come before. A leading
        // separator would be doubled by the join below, and a colon could bring in a drive.
        if (sub.find_first_of(L":*?\"|") != std::wstring::npos || sub.front() == L'\\' || sub.front() == L'/')
          Fail(PosOf(subfolder->source()), L"key '" + t.KeyPath("subfolder") + L"' must be a relative folder name");
        CheckStaysInside(t, "subfolder", sub);
        // For example, location "desktop" with subfolder "Tools" gives
        // "<CommonDesktopFolder>\Tools".
        s.folder += L"\\" + sub;
      }
    }
    s.components = ReadComponents(t, project);
    t.Finish();
    project.shortcuts.push_back(std::move(s));
  }
}

// Root names as the registry paths of the setup spell them, with short forms.
std::wstring RegistryRoot(TableReader& t) {
  // HKEY_ALL_USERS has no short form; its null pointer is why the loop tests 'brief' before
  // comparing.
  static constexpr std::pair<const wchar_t*, const wchar_t*> kRoots[] = {
      {L"HKEY_LOCAL_MACHINE", L"HKLM"}, {L"HKEY_CURRENT_USER", L"HKCU"}, {L"HKEY_CLASSES_ROOT", L"HKCR"},
      {L"HKEY_USERS", L"HKU"},          {L"HKEY_ALL_USERS", nullptr}};
  const toml::node& n = t.Require("root");
  std::wstring text = t.String(n, "root");
  // The result is the full name whichever form was written, so "hkcu" and "HKEY_CURRENT_USER" lead
  // to the same key path.
  for (const auto& [full, brief] : kRoots)
    if (SameName(text, full) || (brief && SameName(text, brief))) return full;
  Fail(PosOf(n.source()), L"key '" + t.KeyPath("root") + L"' must be one of HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER "
                          L"(HKCU), HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU), HKEY_ALL_USERS, not '" + text + L"'");
}

// The value as the registry value text encoding writes it.
void ReadRegistryData(TableReader& t, const toml::node& n, RegistrySpec& r) {
  auto wrong = [&](const wchar_t* wanted) { t.WrongType("data", n, wanted); };
  // The type must already be set in the spec, as it decides which TOML kinds are accepted. Only
  // the two string types can carry texts per language; the other cases fill the default text
  // alone.
  switch (r.valueType) {
    case registry_type::kString:
    case registry_type::kExpandString:
      r.data = ReadLocalText(t, "data", n);
      break;
    case registry_type::kMultiString: {
      // as_array() is null for any other kind of node, so the loop below depends on this call not
      // returning.
      if (!n.is_array()) wrong(L"an array of strings");
      std::wstring joined;
      size_t i = 0;
      for (const toml::node& e : *n.as_array()) {
        if (!e.is_string()) Fail(PosOf(e.source()), L"elements of '" + t.KeyPath("data") + L"' must be strings");
        std::wstring s = W(e.as_string()->get());
        // 0x1F joins the items, so an item containing it would later be taken for two.
        if (s.find(wchar_t{0x1F}) != std::wstring::npos)
          Fail(PosOf(e.source()), L"elements of '" + t.KeyPath("data") + L"' must not contain the character 0x1F");
        // The separator depends on the element count, not on whether 'joined' is empty. Thus an
        // empty first element still counts: "" and "a" become 0x1F followed by "a".
        joined += (i++ ? std::wstring(1, wchar_t{0x1F}) : L"") + s;
      }
      r.data.defaultText = joined;
      break;
    }
    case registry_type::kDword:
    case registry_type::kQword:
      if (n.is_integer()) {
        int64_t v = n.as_integer()->get();
        // A dword may be 4294967295 but not 4294967296. For a qword only the sign needs a test,
        // because a TOML integer ends at 9223372036854775807 anyway.
        if (v < 0 || (r.valueType == registry_type::kDword && v > 0xFFFFFFFFll))
          Fail(PosOf(n.source()), L"key '" + t.KeyPath("data") + L"' must lie between 0 and " +
                                      (r.valueType == registry_type::kDword ? L"4294967295" : L"9223372036854775807"));
        r.data.defaultText = std::to_wstring(v);
      } else if (n.is_string()) {
        r.data.defaultText = W(n.as_string()->get());  // a number from a variable: "<Port>"
        // A plain number in quotes, such as "80", is refused; "<Port>" passes, and its value is
        // not known until the setup runs.
        if (r.data.defaultText.find(L'<') == std::wstring::npos)
          Fail(PosOf(n.source()), L"key '" + t.KeyPath("data") + L"' must be an integer, or a text that refers to a variable");
      } else {
        wrong(L"an integer");
      }
      break;
    case registry_type::kBinary: {
      std::wstring hex;
      // Appends one byte as two digits, with a space before all but the first: 160 gives
      // digits[10] and digits[0], "A0". The byte must not exceed 255, or the first index would
      // leave the digit table.
      auto put = [&](unsigned byte) {
        static const wchar_t digits[] = L"0123456789ABCDEF";
        if (!hex.empty()) hex += L' ';
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
      };
      if (n.is_string()) {
        std::wstring text = W(n.as_string()->get()), digits;
        // White space is dropped wherever it stands, so "01A0 FF" and "01 A0 FF" mean the same
        // bytes.
        for (wchar_t c : text)
          if (!IsWhiteSpace(c)) digits += c;
        if (digits.size() % 2 || digits.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
          Fail(PosOf(n.source()), L"key '" + t.KeyPath("data") + L"' must be hexadecimal byte pairs (\"01 A0 FF\")");
        // The even length tested above guarantees two digits for every step.
        for (size_t i = 0; i < digits.size(); i += 2) put(static_cast<unsigned>(std::wcstoul(digits.substr(i, 2).c_str(), nullptr, 16)));
      } else if (n.is_array()) {
        for (const toml::node& e : *n.as_array()) {
          // The kind is tested first because as_integer() is null for other nodes.
          if (!e.is_integer() || e.as_integer()->get() < 0 || e.as_integer()->get() > 255)
            Fail(PosOf(e.source()), L"elements of '" + t.KeyPath("data") + L"' must be bytes (0 to 255)");
          put(static_cast<unsigned>(e.as_integer()->get()));
        }
      } else {
        wrong(L"a string of hexadecimal byte pairs or an array of bytes");
      }
      // The setup writes at most 2048 bytes of a binary value.
      if ((hex.size() + 1) / 3 > 2048) Fail(PosOf(n.source()), L"key '" + t.KeyPath("data") + L"' holds more than 2048 bytes");
      r.data.defaultText = hex;
      break;
    }
  }
}

void ReadRegistry(TableReader& root, Project& project) {
  const toml::array* items = root.OptTableArray("registry");
  if (!items) return;
  static constexpr NamedValue kTypes[] = {{L"string", registry_type::kString}, {L"expand", registry_type::kExpandString}, {L"multi", registry_type::kMultiString},
                                          {L"dword", registry_type::kDword}, {L"qword", registry_type::kQword},   {L"binary", registry_type::kBinary}};
  static constexpr NamedValue kKeyRemovals[] = {{L"if_empty", -1}, {L"values", -2}, {L"all", -3}, {L"never", 0}};
  size_t index = 0;
  for (const toml::node& e : *items) {
    TableReader t(*e.as_table(), Indexed(L"registry", index++));
    t.Expect({"root", "key", "name", "type", "data", "hidden", "operation", "remove", "separator", "key_remove", "view",
              "component"});
    RegistrySpec r;
    r.pos = t.pos();
    std::wstring rootName = RegistryRoot(t);
    const toml::node& keyNode = t.Require("key");
    std::wstring key = t.String(keyNode, "key");
    // Forward slashes are accepted and turned first, so that the checks below and the test for a
    // key right below the root see backslashes only.
    for (wchar_t& c : key)
      if (c == L'/') c = L'\\';
    if (key.empty() || key.front() == L'\\' || key.back() == L'\\' || key.find(L"\\\\") != std::wstring::npos)
      Fail(PosOf(keyNode.source()), L"key '" + t.KeyPath("key") + L"' must be a subkey path such as \"Software\\\\Vendor\\\\Product\" "
                                    L"(not empty, no leading, trailing or doubled backslash)");
    r.keyPath = rootName + L"\\" + key;
    if (const toml::node* v = t.Find("view")) {
      int64_t bits = t.Integer(*v, "view");
      if (bits != 32 && bits != 64) Fail(PosOf(v->source()), L"key '" + t.KeyPath("view") + L"' must be 32 or 64");
      // Without 'view' the field keeps its 0.
      r.view = bits == 64 ? 2 : 5;  // the 64-bit view only, the 32-bit view only
    }
    // The default below is also -1, so the action alone could not tell a chosen "if_empty" from a
    // missing key.
    r.keyRemoveGiven = t.Find("key_remove") != nullptr;
    r.keyRemoveAction = ReadNamed(t, "key_remove", kKeyRemovals, -1);
    // A key right below a root ("Software") holds everybody's settings.
    if (key.find(L'\\') == std::wstring::npos && (r.keyRemoveAction == -2 || r.keyRemoveAction == -3))
      Fail(t.KeyPos("key_remove"), L"key '" + t.KeyPath("key_remove") + L"' must be if_empty or never for '" + key +
                                       L"', a key right below the root");
    const toml::node* name = t.Find("name");
    const toml::node* type = t.Find("type");
    const toml::node* data = t.Find("data");
    // Any one of the three keys makes the entry a value, and then 'data' is required. 'data'
    // without 'name' leaves the name empty, which is the key's default value.
    r.keyOnly = !name && !type && !data;
    if (r.keyOnly) {
      for (const char* k : {"hidden", "operation", "remove", "separator"})
        if (t.Find(k)) Fail(t.KeyPos(k), L"key '" + t.KeyPath(k) + L"' needs a value: give 'name' and 'data' (or 'data' alone for the default value)");
    } else {
      if (name) r.valueName = t.String(*name, "name");
      r.valueType = static_cast<uint32_t>(ReadNamed(t, "type", kTypes, registry_type::kString));
      if (!data) Fail(t.pos(), L"missing required key '" + t.KeyPath("data") + L"' in [" + t.path() + L"]");
      ReadRegistryData(t, *data, r);
      r.hidden = t.OptBoolean("hidden").value_or(false);
      // The multi-string separator must stay the character ReadRegistryData joins the items with.
      // For numbers and binary data it is 0, which makes ReadRule refuse list operations.
      uint32_t listSeparator = r.valueType == registry_type::kMultiString ? 0x1F : (r.valueType == registry_type::kString || r.valueType == registry_type::kExpandString) ? L';' : 0;
      r.rule = ReadRule(t, listSeparator);
      // ReadRule accepts a separator for any type that can be a list, so the multi-string, whose
      // separator is fixed, needs this check of its own.
      if (r.valueType == registry_type::kMultiString && t.Find("separator"))
        Fail(t.KeyPos("separator"), L"key '" + t.KeyPath("separator") + L"' is not allowed for a multi-string (its items are the list)");
    }
    r.components = ReadComponents(t, project);
    t.Finish();
    project.registry.push_back(std::move(r));
  }
}

void ReadIni(TableReader& root, Project& project) {
  const toml::array* items = root.OptTableArray("ini");
  if (!items) return;
  size_t index = 0;
  for (const toml::node& e : *items) {
    TableReader t(*e.as_table(), Indexed(L"ini", index++));
    t.Expect({"file", "section", "key", "value", "operation", "remove", "separator", "component"});
    IniSpec s;
    s.pos = t.pos();
    s.file = ReadLocalText(t, "file", t.Require("file"));
    CheckRooted(t, "file", s.file.defaultText);
    // The file may differ by language, so each text must be a full path, not just the default.
    for (const auto& [lang, text] : s.file.byLanguage) CheckRooted(t, "file", text);
    s.section = ReadLocalText(t, "section", t.Require("section"));
    if (s.section.defaultText.empty()) Fail(t.KeyPos("section"), L"key '" + t.KeyPath("section") + L"' must not be empty");
    s.key = t.RequireString("key");
    CheckNotEmpty(t, "key", s.key);
    if (s.key == L"*") Fail(t.KeyPos("key"), L"key '" + t.KeyPath("key") + L"' must name a key (\"*\" stands for the whole section)");
    s.value = ReadLocalText(t, "value", t.Require("value"));
    // An empty new text deletes a key; "~" writes it with nothing after "=".
    if (s.value.defaultText.empty()) s.value.defaultText = L"~";
    for (auto& [lang, text] : s.value.byLanguage)
      if (text.empty()) text = L"~";
    s.rule = ReadRule(t, L',');
    s.components = ReadComponents(t, project);
    t.Finish();
    project.ini.push_back(std::move(s));
  }
}

void ReadEnvironment(TableReader& root, Project& project) {
  const toml::array* items = root.OptTableArray("environment");
  if (!items) return;
  static constexpr NamedValue kScopes[] = {{L"system", 0}, {L"user", 1}};
  size_t index = 0;
  for (const toml::node& e : *items) {
    TableReader t(*e.as_table(), Indexed(L"environment", index++));
    t.Expect({"name", "value", "scope", "operation", "remove", "separator", "component"});
    EnvironmentSpec v;
    v.pos = t.pos();
    v.name = t.RequireString("name");
    CheckNotEmpty(t, "name", v.name);
    // "=" separates name and value in an environment block, and < and > enclose the setup's
    // variables.
    if (v.name.find_first_of(L"=<>") != std::wstring::npos)
      Fail(t.KeyPos("name"), L"key '" + t.KeyPath("name") + L"' must not contain =, < or >");
    v.value = ReadLocalText(t, "value", t.Require("value"));
    if (v.value.defaultText.empty())
      Fail(t.KeyPos("value"), L"key '" + t.KeyPath("value") + L"' must not be empty (an empty text deletes the variable)");
    v.user = ReadNamed(t, "scope", kScopes, 0) == 1;
    v.rule = ReadRule(t, L';');
    v.components = ReadComponents(t, project);
    t.Finish();
    project.environment.push_back(std::move(v));
  }
}

}  // namespace

// The readers in this namespace block fill separate lists and do not look at one another's, so
// among them the order only decides which error is met first.
void ReadInstallItems(TableReader& root, Project& project) {
  ReadFolders(root, project);
  ReadShortcuts(root, project);
  ReadRegistry(root, project);
  ReadIni(root, project);
  ReadEnvironment(root, project);
  ReadServices(root, project);
}

}  // namespace vel::builder
