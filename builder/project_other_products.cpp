/*
 * Turns a project's upgrades, prerequisites and add-on policy into entries of the project model.
 * ReadOtherProducts takes the three parts in turn from the root table, and each entry is checked
 * in full before it is appended. Upgrades are compared with the product code already in the
 * project, and a prerequisite's program is added to the project's stored files, so both must be
 * there beforehand. Faults go through Fail with the position of the key or entry they concern.
 */
#include "builder/project_other_products.h"

#include "builder/text_convert.h"

namespace vel::builder {
namespace {

using namespace project_read;

// Exit codes by which an installer says it is installed and needs a restart.
constexpr uint32_t kDefaultRestartCodes[] = {3010, 1641};

// Two to four dot-separated numbers up to 65535, as a product version.
bool IsVersion(const std::wstring& text) {
  // The bound is <= so that a trailing dot gets one more round: "1.2." leaves start at 4, the
  // size, end becomes 4 too, and the empty group is refused. An empty text is refused the same way
  // in the first round.
  size_t groups = 0, start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'.', start);
    if (end == std::wstring::npos) end = text.size();
    // At most five digits keep the value at 99999 or less, so the sum below cannot overflow before
    // it is compared with 0xFFFF.
    if (end == start || end - start > 5) return false;
    unsigned long value = 0;
    for (size_t i = start; i < end; ++i) {
      if (text[i] < L'0' || text[i] > L'9') return false;
      value = value * 10 + static_cast<unsigned long>(text[i] - L'0');
    }
    if (value > 0xFFFF || ++groups > 4) return false;
    start = end + 1;
  }
  // A lone number such as "7" passes the loop with one group and is refused here.
  return groups >= 2;
}

// A missing key and an empty text both come back as an empty string, unchecked; anything else must
// pass IsVersion.
std::wstring ReadVersion(TableReader& t, std::string_view key) {
  std::wstring text = t.OptString(key).value_or(L"");
  if (!text.empty() && !IsVersion(text))
    Fail(t.KeyPos(key), L"key '" + t.KeyPath(key) + L"' must be a version of two to four numbers (\"1.2\"), not '" +
                            text + L"'");
  return text;
}

void ReadUpgrades(TableReader& root, Project& project) {
  const toml::array* upgrades = root.OptTableArray("upgrades");
  if (!upgrades) return;
  size_t index = 0;
  for (const toml::node& e : *upgrades) {
    TableReader t(*e.as_table(), Indexed(L"upgrades", index++));
    t.Expect({"product_code", "min_version", "max_version", "required", "ask", "update_removal", "arguments"});
    UpgradeSpec u;
    u.pos = t.pos();
    if (std::optional<std::wstring> code = t.OptString("product_code")) {
      Guid guid;
      if (!ParseGuid(*code, guid))
        Fail(t.KeyPos("product_code"), L"key '" + t.KeyPath("product_code") +
                                           L"' must be a GUID such as {12345678-9ABC-DEF0-1234-56789ABCDEF0}, not '" +
                                           *code + L"'");
      // Stored in the form GuidText gives, as ReadGuid does for the product's own code, so the
      // comparison below does not depend on how the project spells the digits.
      u.productCode = GuidText(guid);
      // Naming the product's own code gives the same empty text as leaving the key out, so later
      // code has one form to deal with.
      if (u.productCode == project.product.productCodeText) u.productCode.clear();
    }
    u.minVersion = ReadVersion(t, "min_version");
    u.maxVersion = ReadVersion(t, "max_version");
    u.required = t.OptBoolean("required").value_or(true);
    u.ask = t.OptBoolean("ask").value_or(false);
    u.updateRemoval = t.OptBoolean("update_removal").value_or(true);
    u.arguments = t.OptString("arguments").value_or(L"");
    t.Finish();
    project.upgrades.push_back(std::move(u));
  }
}

// A missing key gives the default codes; an array that is present replaces them altogether, so an
// empty one leaves no restart code.
std::vector<uint32_t> ReadExitCodes(TableReader& t, std::string_view key) {
  const toml::array* codes = t.OptArray(key);
  if (!codes) return {std::begin(kDefaultRestartCodes), std::end(kDefaultRestartCodes)};
  std::vector<uint32_t> out;
  for (const toml::node& c : *codes) {
    const int64_t value = t.Integer(c, key);
    // Checked while still 64 bits wide: 4294967296 would become 0 in the cast below.
    if (value <= 0 || value > 0xFFFFFFFFll)
      Fail(PosOf(c.source()), L"the exit codes of '" + t.KeyPath(key) + L"' must lie between 1 and 4294967295");
    out.push_back(static_cast<uint32_t>(value));
  }
  return out;
}

// The program a prerequisite runs: a file the package carries as a stored
// file. A download address is refused until the setup can download.
void ReadPrerequisiteProgram(TableReader& t, Project& project, PrerequisiteSpec& p) {
  if (t.Find("url"))
    Fail(t.KeyPos("url"), L"key '" + t.KeyPath("url") +
                              L"': prerequisites downloaded from an address are not supported yet; carry the "
                              L"program in the package with 'file'");
  const std::wstring source = t.RequireString("file");
  CheckNotEmpty(t, "file", source);
  const size_t slash = source.find_last_of(L"\\/");
  // The stored name is the last part of the path: "redist\tool.exe" is stored as "tool.exe".
  p.storedName = slash == std::wstring::npos ? source : source.substr(slash + 1);
  // The list already holds the programs of earlier prerequisites, so two of them with the same
  // file name in different folders clash here too.
  for (const StoredFileSpec& other : project.storedFiles)
    if (EqualsNoCase(other.name, p.storedName))
      Fail(t.KeyPos("file"), L"the program of prerequisite '" + p.name + L"' has the name of stored file '" +
                                 other.name + L"'; rename one of them");
  StoredFileSpec stored;
  stored.source = source;
  stored.name = p.storedName;
  stored.pos = t.KeyPos("file");
  project.storedFiles.push_back(std::move(stored));
}

void ReadPrerequisites(TableReader& root, Project& project) {
  const toml::array* prerequisites = root.OptTableArray("prerequisites");
  if (!prerequisites) return;
  size_t index = 0;
  for (const toml::node& e : *prerequisites) {
    TableReader t(*e.as_table(), Indexed(L"prerequisites", index++));
    // 'url' is listed although it is refused, so that ReadPrerequisiteProgram can answer it with
    // its own message.
    t.Expect({"name", "file", "url", "arguments", "condition", "needs_admin", "restart_exit_codes"});
    PrerequisiteSpec p;
    p.pos = t.pos();
    p.name = t.RequireString("name");
    CheckNotEmpty(t, "name", p.name);
    for (const PrerequisiteSpec& other : project.prerequisites)
      if (EqualsNoCase(other.name, p.name)) Fail(p.pos, L"prerequisite '" + p.name + L"' is given twice");
    // Without a condition it would run again in every run, the resumed one included.
    p.condition = t.RequireString("condition");
    CheckNotEmpty(t, "condition", p.condition);
    // Needs p.name, which its message about a name clash quotes.
    ReadPrerequisiteProgram(t, project, p);
    p.arguments = t.OptString("arguments").value_or(L"");
    p.needsAdmin = t.OptBoolean("needs_admin").value_or(false);
    p.restartCodes = ReadExitCodes(t, "restart_exit_codes");
    t.Finish();
    project.prerequisites.push_back(std::move(p));
  }
}

// ReadNamed works with plain numbers, so the policies go into the table as int32_t and
// ReadOtherProducts casts the result back.
constexpr NamedValue kAddOnPolicies[] = {{L"keep", static_cast<int32_t>(AddOnPolicy::Keep)},
                                         {L"repair", static_cast<int32_t>(AddOnPolicy::Repair)},
                                         {L"remove", static_cast<int32_t>(AddOnPolicy::Remove)}};

}  // namespace

void ReadOtherProducts(TableReader& root, Project& project) {
  ReadUpgrades(root, project);
  ReadPrerequisites(root, project);
  project.addOns = static_cast<AddOnPolicy>(ReadNamed(root, "add_ons", kAddOnPolicies, 0));
}

}  // namespace vel::builder
