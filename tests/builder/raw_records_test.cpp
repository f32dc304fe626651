// Records written field by field ([[records]]): every kind of field value
// reaches the database as written, references resolve to the ids the builder
// derives, and "svc " takes its failure actions after its fields.
#include <gtest/gtest.h>

#include "builder/file_digest.h"
#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/record_ids.h"
#include "builder_test_support.h"
#include "containers/record_types.h"
#include "runtime/runtime_context.h"

namespace vel::builder {
namespace {

using testing::ScratchFolder;

// Values in fields are matched to the record's fields by position, so one left out would shift
// those after it. A reference is written as "tag:name", as a number or as a number in text; the
// first action list uses each form. Texts may be a plain string or a table by language, and "svc "
// ends with one array more than its fields.
const char* const kProject = R"(
[product]
name = "Raw"
version = "1.0"
publisher = "Example"
product_code = "{11111111-2222-3333-4444-555555555555}"
default_folder = "<ProgramFilesFolder>\\Raw"
languages = [1033, 1031]
main_sequence = "aseq:Main"

[[components]]
name = "Main"
folder = "<INSTALLDIR>"

[[records]]
type = "aseq"
name = "Main"
fields = ["Main", ["a115:Install", "0x10", 17], 3]

[[records]]
type = "a115"
name = "Install"
fields = [0, 0xFFFFFFFF, 1, -2, 543, "Install", "", { default = "Installing", 1031 = "Installiere" }, ""]

[[records]]
type = "c005"
name = "Choice"
fields = [12, 1, "Chosen", "", ["one", "two", "three"]]

[[records]]
type = "regk"
name = "Key"
fields = [["cmp9:Main"], 1, -1, 0, 0, "HKLM", "Software\\Raw", 1, 0]

[[records]]
type = "regv"
name = "Value"
fields = [["cmp9:Main"], 1, -1, 0, 0, 0, 0, "Version", { default = "1.0", de-DE = "1,0" }, "", "regk:Key", 1, 0]

[[records]]
type = "cmp9"
name = "Extra"
fields = ["Extra", "", "", "", "Extra", "", [], [1031, 1033], 8, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1024, 0, 2, 3, 0, 0]

[[records]]
type = "file"
name = "Digested"
fields = [[], 1, -1, 0, 0, "fldr:<INSTALLDIR>", 0, 5, 0, 0, 0, 0, "d.bin", "d.bin", "", "", "", "", "", "", 0, 0, 0, 0, "01 02 fe FF"]

[[records]]
type = "svc "
name = "Service"
fields = [[], 1, -1, 0, 0, "RawSvc", "", 1, 2, 0, "", "", "", "", "", 16, 2, 1, "Raw service", "", "", "", 86400, 2, [5, 6]]
)";

class RawRecords : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
  ScratchFolder dir_;
};

TEST_F(RawRecords, EveryFieldKindReachesTheDatabase) {
  dir_.Write(L"project.toml", kProject);
  BuildOptions options;
  options.projectPath = dir_ / L"project.toml";
  options.outputPath = dir_ / L"Setup.exe";
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  ASSERT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);
  PackageContents c;
  ASSERT_EQ(ReadPackage(options.outputPath, {}, c, message), 0u) << WideToUtf8(message);
  const SetupDatabase& db = *c.database;
  // The parameter is an array of five characters, four for the tag and one for the closing zero,
  // so a tag of another length does not compile; "svc " needs its blank. The id is derived from
  // tag and name, the rule the builder is expected to follow.
  auto find = [&](const char (&tag)[5], const wchar_t* name) { return FindRecord(db, DeriveRecordId(MakeTag(tag), name), MakeTag(tag)); };

  const Record* sequence = find("aseq", L"Main");
  ASSERT_NE(sequence, nullptr);
  // The three spellings end up as ids: a name is derived, the text "0x10" is read as 16, and 17 is
  // taken as it is.
  EXPECT_EQ(Get(*sequence, rec::aseq::Actions), (std::vector<uint64_t>{DeriveRecordId(MakeTag("a115"), L"Install"), 0x10, 17}));
  EXPECT_EQ(Get(*sequence, rec::aseq::EventId), 3u);

  const Record* action = find("a115", L"Install");
  ASSERT_NE(action, nullptr);
  // The indexes used below need the full count; the project writes nine values for this record.
  ASSERT_EQ(action->fields.size(), 9u);
  EXPECT_EQ(std::get<uint32_t>(action->fields[1]), 0xFFFFFFFFu);
  // The field is stored unsigned, so -2 is held as 0xFFFFFFFE and has to be cast back to be
  // compared as a signed number.
  EXPECT_EQ(static_cast<int32_t>(std::get<uint32_t>(action->fields[3])), -2);
  EXPECT_EQ(std::get<LocalizedText>(action->fields[7]), (LocalizedText{L"Installing", {{1031, L"Installiere"}}}));

  const Record* choice = find("c005", L"Choice");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(Get(*choice, rec::c005::Values), (std::vector<std::wstring>{L"one", L"two", L"three"}));

  const Record* value = find("regv", L"Value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(Get(*value, rec::regv::KeyRef), DeriveRecordId(MakeTag("regk"), L"Key"));
  // "Main" comes from [[components]] and not from [[records]], yet the reference resolves, because
  // both are given their id from the tag cmp9 and the name.
  EXPECT_EQ(Get(*value, rec::regv::ComponentRefs), std::vector<uint64_t>{DeriveRecordId(MakeTag("cmp9"), L"Main")});
  // The locale name de-DE written in the project arrives as language 1031.
  EXPECT_EQ(Get(*value, rec::regv::ValueText), (LocalizedText{L"1.0", {{1031, L"1,0"}}}));
  EXPECT_EQ(Get(*value, rec::regv::RemoveAction), -1);

  const Record* extra = find("cmp9", L"Extra");
  ASSERT_NE(extra, nullptr);
  // The written order is kept; the list is not sorted by the builder's own language order, which
  // starts with 1033.
  EXPECT_EQ(Get(*extra, rec::cmp9::Languages), (std::vector<uint32_t>{1031, 1033}));
  EXPECT_EQ(Get(*extra, rec::cmp9::Size1), 1024u);

  const Record* file = find("file", L"Digested");
  ASSERT_NE(file, nullptr);
  // The hex text may contain blanks and mix upper and lower case: "01 02 fe FF" gives four bytes.
  // No d.bin is ever written to the folder, so the digest can come from the field alone.
  EXPECT_EQ(Get(*file, rec::file::Digest), (std::vector<uint8_t>{0x01, 0x02, 0xFE, 0xFF}));
  EXPECT_EQ(Get(*file, rec::file::FolderRef), DeriveRecordId(MakeTag("fldr"), L"<INSTALLDIR>"));

  const Record* service = find("svc ", L"Service");
  ASSERT_NE(service, nullptr);
  // The count is an ordinary field, while the actions themselves follow the record in its trailing
  // block. The two must agree, which ProblemsNameTheField checks from the other side.
  EXPECT_EQ(Get(*service, rec::svc::FailureActions), 2u);
  // Asserted first, since reading an empty optional on the next line would be undefined.
  ASSERT_TRUE(service->trailingBlock.has_value());
  EXPECT_EQ(*service->trailingBlock, (std::vector<uint64_t>{5, 6}));

  // The product names the sequence.
  const Record* product = FindRecord(db, DeriveRecordId(rec::inst::kTag, L"{11111111-2222-3333-4444-555555555555}"), rec::inst::kTag);
  ASSERT_NE(product, nullptr);
  // main_sequence = "aseq:Main" must lead to the very record found above, by id.
  EXPECT_EQ(Get(*product, rec::inst::MainSequence), sequence->id);
}

// The component takes in three files, but the asm9 record refers to two of them: one as its
// manifest, one in its file list. A digest is expected for these two and none for the third.
TEST_F(RawRecords, AssemblyFilesCarryTheirDigest) {
  dir_.Write(L"p\\m.manifest", "abc");
  dir_.Write(L"p\\big.dll", testing::Noise(100000, 7));
  dir_.Write(L"p\\other.txt", "other");
  dir_.Write(L"project.toml", R"(
[product]
name = "Asm"
version = "1.0"
publisher = "Example"
product_code = "{11111111-2222-3333-4444-555555555555}"
default_folder = "D"
languages = [1033]
[[components]]
name = "Main"
folder = "<INSTALLDIR>"
[[components.files]]
source = "p/*"
[[records]]
type = "asm9"
name = "Assembly"
fields = ["Assembly", "", "", "", "Assembly", "", [], [], 0x10000, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 2, 3, 0, 0,
          "file:<INSTALLDIR>\\m.manifest", 0, 0, "", "", "", ["file:<INSTALLDIR>\\big.dll"]]
)");
  BuildOptions options;
  options.projectPath = dir_ / L"project.toml";
  options.outputPath = dir_ / L"Setup.exe";
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  ASSERT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);
  PackageContents c;
  ASSERT_EQ(ReadPackage(options.outputPath, {}, c, message), 0u) << WideToUtf8(message);
  // Writes a file's digest as lower-case hex, high half of each byte first, so the byte 0xA9
  // becomes "a9".
  auto digest = [&](const wchar_t* target) {
    const Record* r = FindRecord(*c.database, DeriveRecordId(rec::file::kTag, target), rec::file::kTag);
    std::string hex;
    if (r)
      for (uint8_t b : Get(*r, rec::file::Digest)) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    return hex;
  };
  EXPECT_EQ(digest(L"<INSTALLDIR>\\m.manifest"), "a9993e364706816aba3e25717850c26c9cd0d89d");  // SHA-1 of "abc"
  // The same arguments must give the same bytes as those written to big.dll above; otherwise the
  // digests could not match.
  std::string big = testing::Noise(100000, 7);
  Sha1Digest expected;
  // The expected value comes from the builder's own digest function, whose algorithm is pinned
  // down by the known SHA-1 of "abc" compared before.
  ASSERT_EQ(DigestOfBytes(big.data(), big.size(), expected), 0u);
  std::string expectedHex;
  for (uint8_t b : expected) expectedHex += "0123456789abcdef"[b >> 4], expectedHex += "0123456789abcdef"[b & 15];
  EXPECT_EQ(digest(L"<INSTALLDIR>\\big.dll"), expectedHex);  // read from the file, not kept in memory
  // other.txt is packed like the others, but no assembly refers to it, so its digest stays empty.
  EXPECT_EQ(digest(L"<INSTALLDIR>\\other.txt"), "");
}

TEST_F(RawRecords, ProblemsNameTheField) {
  struct Case {
    const char* what;
    const char* record;
    const char* message;
  } cases[] = {
      {"text for a number", "type = \"aseq\"\nname = \"S\"\nfields = [\"S\", [], \"three\"]\n",
       "project.toml:11:20: records[1] (aseq 'S') field EventId must be an integer"},
      {"number too large", "type = \"aseq\"\nname = \"S\"\nfields = [\"S\", [], 0x100000000]\n",
       "project.toml:11:20: records[1] (aseq 'S') field EventId does not fit 32 bits"},
      {"array for a text", "type = \"fsta\"\nname = \"T\"\nfields = [0, 0, 0, \"a\", [\"x\"]]\n",
       "project.toml:11:25: records[1] (fsta 'T') field TargetPath must be a string"},
      {"service actions", "type = \"svc \"\nname = \"V\"\nfields = [[], 1, -1, 0, 0, \"V\", \"\", 1, 2, 0, \"\", \"\", \"\", \"\", \"\", "
                          "16, 2, 1, \"V\", \"\", \"\", \"\", 0, 2, [5]]\n",
       "project.toml:8:1: records[1] (svc  'V') declares 2 failure actions but gives 1"},
      {"missing sequence", nullptr, "project.toml:1:1: product.main_sequence names 'aseq:Nowhere', which is no action sequence of the package"},
  };
  const std::string head =
      "[product]\nname = \"Raw\"\nversion = \"1.0\"\npublisher = \"Example\"\n"
      "product_code = \"{11111111-2222-3333-4444-555555555555}\"\ndefault_folder = \"D\"\nlanguages = [1033]\n";
  for (const Case& c : cases) {
    // A null record selects the case without a records table. Its main_sequence line still belongs
    // to [product], because the head ends inside that table.
    std::string text = c.record ? head + "[[records]]\n" + c.record : head + "main_sequence = \"aseq:Nowhere\"\n";
    dir_.Write(L"project.toml", text);
    BuildOptions options;
    options.projectPath = dir_ / L"project.toml";
    options.outputPath = dir_ / L"Setup.exe";
    options.runtimePath = testing::SelfPath();
    BuildReport report;
    std::wstring message;
    EXPECT_NE(BuildPackage(options, report, message), 0u) << c.what;
    std::string got = WideToUtf8(message);
    std::string prefix = WideToUtf8(dir_.path());
    // Positions in the project file are printed with the full path, which differs from run to run,
    // so the folder is removed when the message starts with it.
    if (got.rfind(prefix, 0) == 0) got = got.substr(prefix.size());
    EXPECT_EQ(got, c.message) << c.what;
    // A refused project must leave no Setup.exe behind. The cases share the folder, so a file left
    // by one would also fail those after it.
    EXPECT_EQ(GetFileAttributesW(options.outputPath.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
  }
}

}  // namespace
}  // namespace vel::builder
