// [components.assembly]: a component whose files make up a shared assembly,
// published into the side-by-side store or the .NET assembly cache.
#include "builder/project_items.h"
#include "runtime/char_class.h"

namespace vel::builder {
namespace {

using namespace project_read;

// The values are flag bits: ReadAssembly adds them to the component's flags.
constexpr NamedValue kKinds[] = {{L"side_by_side", 0x20000}, {L"dotnet", 0x10000}};

// Gives 0 when the key is absent. Sixteen digits fill 64 bits exactly, so the conversion cannot
// overflow; "00000000000000ff" gives 255.
uint64_t ReadKeyToken(TableReader& t) {
  std::optional<std::wstring> text = t.OptString("public_key_token");
  if (!text) return 0;
  // Checked by hand because wcstoull would also take a sign or a "0x" prefix, and would stop
  // silently at the first wrong character.
  bool hex = text->size() == 16;
  for (wchar_t c : *text) hex = hex && IsHexDigit(c);
  if (!hex)
    Fail(t.KeyPos("public_key_token"), L"key '" + t.KeyPath("public_key_token") +
                                           L"' must be 16 hexadecimal digits (8 bytes), not '" + *text + L"'");
  return std::wcstoull(text->c_str(), nullptr, 16);
}

}  // namespace

// Needs the component's name and files to be read already. Without the table the component stays
// as it is; otherwise c is written only in the last two statements, after the checks.
void ReadAssembly(TableReader& component, ComponentSpec& c) {
  const toml::table* table = component.OptTable("assembly");
  if (!table) return;
  TableReader t(*table, component.KeyPath("assembly"));
  t.Expect({"kind", "policy", "x64", "only_with_store", "manifest", "catalog", "identity", "public_key_token",
            "store_key", "policy_key"});
  AssemblySpec a;
  a.pos = t.pos();
  if (!t.Find("kind")) Fail(a.pos, L"[" + t.path() + L"] needs the key 'kind' (side_by_side or dotnet)");
  a.kind = static_cast<uint32_t>(ReadNamed(t, "kind", kKinds, 0));
  a.wide = t.OptBoolean("x64").value_or(false);
  a.onlyWithStore = t.OptBoolean("only_with_store").value_or(false);
  a.manifest = t.RequireString("manifest");
  a.manifestPos = t.KeyPos("manifest");
  CheckNotEmpty(t, "manifest", a.manifest);
  a.catalog = t.OptString("catalog").value_or(L"");
  a.catalogPos = t.KeyPos("catalog");
  a.identity = t.RequireString("identity");
  CheckNotEmpty(t, "identity", a.identity);
  a.keyToken = ReadKeyToken(t);
  a.storeKey = t.OptString("store_key").value_or(L"");
  a.policyKey = t.OptString("policy_key").value_or(L"");
  // policy = false is the same as leaving the key out.
  if (t.OptBoolean("policy").value_or(false)) {
    if (a.kind != 0x20000) Fail(t.KeyPos("policy"), L"key '" + t.KeyPath("policy") + L"' is for side-by-side assemblies");
    if (a.policyKey.empty()) Fail(t.KeyPos("policy"), L"a policy assembly needs the key 'policy_key'");
    // A side-by-side policy becomes 0x20000 | 0x80000 = 0xA0000, so the plain comparison with
    // 0x20000 has to come before this.
    a.kind |= 0x80000;
  }
  if (a.kind == 0x10000 && !a.catalog.empty())
    Fail(a.catalogPos, L"key '" + t.KeyPath("catalog") + L"' is for side-by-side assemblies");
  t.Finish();
  if (c.files.empty()) Fail(a.pos, L"component '" + c.name + L"' is an assembly but has no files");
  // Added with OR so that flags the component already has are kept.
  c.flags |= a.kind;
  c.assembly = std::move(a);
}

}  // namespace vel::builder
