// [components.assembly]: what a valid table becomes in the package (the
// "asm9" record with its manifest, catalog and files, the files' kind bits
// and digests, the assembly steps of the standard sequences), and the
// located message of each table that cannot be published.
#include <gtest/gtest.h>

#include <algorithm>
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

// Seven lines, then the assembly component from line 8 on.
const char* const kProduct = R"([product]
name = "Asm"
version = "1.0"
publisher = "Example"
product_code = "{11111111-2222-3333-4444-555555555555}"
default_folder = "<ProgramFilesFolder>\\Asm"
languages = [1033]
)";

// Build writes and builds one project text, then reads the finished package back into contents_,
// where File and the tests look records up. A test therefore calls Build before it touches
// contents_, and asserts "(built)" first, since a failed build leaves contents_ as it was.
class AssemblyPackage : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no build starts without the runtime.
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    dir_.Write(L"sxs\\Demo.manifest", "<assembly/>");
    dir_.Write(L"sxs\\Demo.cat", "catalog");
    dir_.Write(L"sxs\\Demo.dll", "not really a DLL");
  }
  void TearDown() override { RuntimeShutdown(); }

  // Returns the outcome as text, so that one comparison covers success and failure. An error
  // message must start with the scratch folder's path, which is cut off: what remains begins with
  // "project.toml:13:1: ..." and does not depend on where the folder lies.
  std::string Build(const std::string& text) {
    dir_.Write(L"project.toml", text);
    BuildOptions options;
    options.projectPath = dir_ / L"project.toml";
    options.outputPath = dir_ / L"Setup.exe";
    options.runtimePath = testing::SelfPath();
    BuildReport report;
    std::wstring message;
    if (BuildPackage(options, report, message)) return WideToUtf8(message).substr(WideToUtf8(dir_.path()).size());
    // Starting from an empty value keeps records of an earlier Build in the same test out of the
    // result.
    contents_ = PackageContents{};
    if (ReadPackage(options.outputPath, {}, contents_, message)) return "(unreadable) " + WideToUtf8(message);
    return "(built)";
  }
  // The id is derived from the full target path, folder variable included, just as the expected
  // records are. The target must therefore be spelled as the project produces it.
  Record* File(const std::wstring& target) {
    return FindRecord(*contents_.database, DeriveRecordId(rec::file::kTag, target), rec::file::kTag);
  }

  ScratchFolder dir_;
  PackageContents contents_;
};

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

TEST_F(AssemblyPackage, AnAssemblyComponentBecomesItsRecord) {
  ASSERT_EQ(Build(std::string(kProduct) + kSideBySide), "(built)");
  SetupDatabase& db = *contents_.database;
  // The id is derived with the cmp9 tag but looked up under asm9: an assembly keeps the id an
  // ordinary component of that name would have.
  Record* r = FindRecord(db, DeriveRecordId(rec::cmp9::kTag, L"Runtime"), rec::asm9::kTag);
  ASSERT_NE(r, nullptr);
  Record* manifest = File(L"<INSTALLDIR>\\sxs\\Demo.manifest");
  Record* catalog = File(L"<INSTALLDIR>\\sxs\\Demo.cat");
  Record* dll = File(L"<INSTALLDIR>\\sxs\\Demo.dll");
  ASSERT_TRUE(manifest && catalog && dll);
  // The mask covers the bits 0x80000, 0x20000 and 0x10000. Just the middle one may be set, and
  // flags outside the mask are ignored.
  EXPECT_EQ(Get(*r, rec::cmp9::ComponentFlags) & 0xB0000u, 0x20000u);
  EXPECT_EQ(Get(*r, rec::asm9::ManifestRef), manifest->id);
  EXPECT_EQ(Get(*r, rec::asm9::CatalogRef), catalog->id);
  // The pattern matched three files, but manifest and catalog have references of their own, so the
  // list holds the DLL alone.
  EXPECT_EQ(Get(*r, rec::asm9::AssemblyFiles), std::vector<uint64_t>{dll->id});
  EXPECT_EQ(Get(*r, rec::asm9::KeyToken), 0x6595b64144ccf1dfull);
  EXPECT_EQ(Get(*r, rec::asm9::AssemblyIdentity), L"Demo,version=\"1.0.0.0\",type=\"win32\"");
  EXPECT_EQ(Get(*r, rec::asm9::StoreKey), L"amd64_demo_6595b64144ccf1df_1.0.0.0_none");
  for (Record* f : {manifest, catalog, dll}) {
    // 0xC00000 is 0x800000 plus 0x400000; the other four bits of the mask must be clear.
    EXPECT_EQ(Get(*f, rec::file::FileFlags) & 0x3F00000u, 0xC00000u);  // side-by-side, 64-bit
    EXPECT_EQ(Get(*f, rec::file::Digest).size(), 20u);
  }
  // The standard branches publish after the files and unpublish before them.
  Record* install = FindRecord(db, DeriveRecordId(rec::aseq::kTag, L"Wizard.Install"), rec::aseq::kTag);
  ASSERT_NE(install, nullptr);
  std::vector<uint64_t> actions = Get(*install, rec::aseq::Actions);
  // Gives the position of an action in the install sequence, or -1 when it is absent. Action names
  // carry the name of their sequence as a prefix.
  auto at = [&](uint32_t tag, const wchar_t* name) {
    auto it = std::find(actions.begin(), actions.end(), DeriveRecordId(tag, name));
    return it == actions.end() ? -1 : static_cast<int>(it - actions.begin());
  };
  EXPECT_NE(at(MakeTag("a138"), L"Wizard.Install/PublishAssemblies"), -1);
  // Directly after, not merely later: with InstallFiles at position 4, publishing must stand at 5.
  EXPECT_EQ(at(MakeTag("a138"), L"Wizard.Install/PublishAssemblies"), at(MakeTag("a115"), L"Wizard.Install/InstallFiles") + 1);
  // The mirror image of the install order, with unpublishing directly before the removal of the
  // files.
  EXPECT_EQ(at(MakeTag("a139"), L"Wizard.Install/UnpublishAssemblies") + 1, at(MakeTag("a116"), L"Wizard.Install/RemoveFiles"));
}

TEST_F(AssemblyPackage, ADotNetAssemblyOnlyWithItsCache) {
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
  Record* dll = File(L"<INSTALLDIR>\\net\\Demo.dll");
  ASSERT_NE(dll, nullptr);
  // The mask is the one of the side-by-side test, yet the bits are 0x1000000 and 0x100000, so
  // neither bit of that other kind may appear here.
  EXPECT_EQ(Get(*dll, rec::file::FileFlags) & 0x3F00000u, 0x1100000u);
}

TEST_F(AssemblyPackage, BadAssembliesAreNamedWithTheirLine) {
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
  // The cases share one folder; each Build overwrites project.toml, so no case depends on the one
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(std::string(kProduct) + c.rest), c.message);
  }
}

}  // namespace
}  // namespace vel::builder
