// A package built from a project and read back with the runtime's readers
// (archive reader, object store, resource container, version resource) holds
// what the project says, for each archive format, with a password, with
// volumes and with the product's files in a separate set of volumes.
#include <gtest/gtest.h>
#include <windows.h>
#include <imagehlp.h>

#include <algorithm>
#include <map>
#include <set>

#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/record_ids.h"
#include "builder_test_support.h"
#include "containers/archive_stub.h"
#include "containers/archive_writer.h"
#include "containers/database_stream.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "containers/resource_container.h"
#include "runtime/runtime_context.h"

namespace vel::builder {
namespace {

using testing::Noise;
using testing::ReadAll;
using testing::ScratchFolder;

// A 16x16 icon of one 32-bit image.
std::string TinyIcon() {
  // The image takes 1128 bytes: a 40-byte bitmap header, 16 * 16 * 4 = 1024 bytes of pixels and a
  // 64-byte mask, whose 16-bit rows are each padded to 4 bytes.
  std::string image(40 + 16 * 16 * 4 + 16 * 4, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  put32(0, 40);
  put32(4, 16);
  // A bitmap inside an icon gives twice its visible height, 32 for 16 pixels, because the pixel
  // rows and the mask rows are counted together.
  put32(8, 32);
  image[12] = 1;
  image[14] = 32;
  // The fourth byte of each pixel is its alpha. At 0xFF, with the colours and the mask left at
  // zero, the icon is an opaque black square.
  for (size_t i = 40; i < 40 + 1024; i += 4) image[i + 3] = static_cast<char>(0xFF);
  // The lengths are passed explicitly because the literals contain zero bytes, at which a
  // conversion from a plain C string would stop.
  std::string file = std::string("\0\0\1\0\1\0", 6);
  file += std::string("\x10\x10\0\0\1\0\x20\0", 8);
  // The image starts right after the 6-byte file header and the single 16-byte directory entry, so
  // its offset is 22 and the whole file has 1150 bytes.
  uint32_t size = static_cast<uint32_t>(image.size()), offset = 22;
  file.append(reinterpret_cast<const char*>(&size), 4);
  file.append(reinterpret_cast<const char*>(&offset), 4);
  return file + image;
}

// One way of packing the same project. The builder sees just `format` and `archiveExtra`;
// `password`, `volumes` and `separate` state what those keys must lead to. They are kept in step
// by hand: a variant that sets a volume size without setting `volumes` would be tested against the
// wrong expectations.
struct Variant {
  const char* name;
  const char* format;
  const char* archiveExtra;  // more keys of [archive]
  const char* password;      // for reading back
  bool volumes;
  bool separate;
};

// Lets the test library print a variant by its name in failure messages instead of dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Variant& v) { return os << v.name; }

class PackageRoundTrip : public ::testing::TestWithParam<Variant> {
 protected:
  // Writes the sources to disk and keeps their bytes in files_, so the test can later compare what
  // it reads with what went in. Each case also names the folder and file name expected after
  // installation, which differ from the source where the project says so: payload\big.bin must
  // arrive as data.bin.
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    dir_.Write(L"readme.txt", "Read me first.\r\n");
    dir_.Write(L"app.ico", TinyIcon());
    files_ = {
        {L"payload\\bin\\one.dll", Noise(70000, 1), L"<INSTALLDIR>\\bin", L"one.dll"},
        {L"payload\\bin\\two.dll", Noise(1000, 2), L"<INSTALLDIR>\\bin", L"two.dll"},
        {L"payload\\big.bin", Noise(150000, 3), L"<INSTALLDIR>", L"data.bin"},
        {L"payload\\extras\\a\\note.txt", "a note\r\n", L"<INSTALLDIR>\\extras\\a", L"note.txt"},
        {L"payload\\extras\\empty.txt", "", L"<INSTALLDIR>\\extras", L"empty.txt"},
        {L"payload\\extras\\abc.txt", "abc", L"<INSTALLDIR>\\extras", L"abc.txt"},
        {L"payload\\extras\\Gr\u00F6\u00DFe \u65E5\u672C.txt", "unicode name", L"<INSTALLDIR>\\extras", L"Gr\u00F6\u00DFe \u65E5\u672C.txt"},
    };
    for (const PayloadCase& f : files_) dir_.Write(f.source, f.bytes);
    dir_.Write(L"payload\\bin\\skip.txt", "not a dll");
  }
  void TearDown() override { RuntimeShutdown(); }

  // Builds the project text for one variant. The [archive] table comes last so that archiveExtra
  // can simply be appended: its lines become further keys of that table, and each has to end with
  // a newline. Backslashes are escaped twice, once for C++ and once for TOML, so four in this
  // source are one in the value read.
  std::string Project(const Variant& v) const {
    return std::string("readme = \"readme.txt\"\nicon = \"app.ico\"\n"
                       "[product]\nname = \"Round Trip\"\nversion = \"3.4.5.6\"\npublisher = \"Example\"\n"
                       "product_code = \"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\"\n"
                       "default_folder = \"<ProgramFilesFolder>\\\\Round Trip\"\nlanguages = [1033, 1031]\n"
                       "main_sequence = \"aseq:Main\"\n"
                       "[[variables]]\nname = \"Greeting\"\nvalue = { default = \"Hello\", 1031 = \"Hallo\" }\n"
                       "[[variables]]\nname = \"Secret\"\nvalue = \"s3cret\"\nhidden = true\n"
                       "[[components]]\nname = \"Main\"\ntitle = { default = \"Main files\", 1031 = \"Hauptdateien\" }\n"
                       "folder = \"<INSTALLDIR>\"\ndefault_state = \"fixed\"\n"
                       "[[components.files]]\nsource = \"payload/bin/*.dll\"\ntarget = \"<INSTALLDIR>\\\\bin\"\n"
                       "[[components.files]]\nsource = \"payload/big.bin\"\nname = \"data.bin\"\ninstall = \"always\"\n"
                       "[[components]]\nname = \"Extras\"\nparent = \"Main\"\ndefault_state = \"not_selected\"\n"
                       "[[components.files]]\nsource = \"payload/extras/**\"\ntarget = \"<INSTALLDIR>\\\\extras\"\n"
                       "[[records]]\ntype = \"aseq\"\nname = \"Main\"\nfields = [\"Main\", [], 0]\n"
                       "[archive]\nformat = \"") +
           v.format + "\"\nlevel = 5\n" + v.archiveExtra;
  }

  // The member order matters, since SetUp fills the cases by position. `source` is relative to the
  // scratch folder and uses backslashes, although the project text writes its patterns with
  // forward slashes.
  struct PayloadCase {
    std::wstring source;
    std::string bytes;
    std::wstring folder;
    std::wstring name;
  };

  ScratchFolder dir_;
  std::vector<PayloadCase> files_;
};

// Looks a variable up by the id derived from its name instead of searching the names. A lookup
// therefore also checks that the builder gave the record exactly the id that DeriveRecordId
// computes.
const Record* Symbol(const SetupDatabase& db, const wchar_t* name) {
  return FindRecord(db, DeriveRecordId(rec::symb::kTag, name), rec::symb::kTag);
}

TEST_P(PackageRoundTrip, InspectReadsBackTheProject) {
  const Variant& v = GetParam();
  dir_.Write(L"project.toml", Project(v));
  BuildOptions options;
  options.projectPath = dir_ / L"project.toml";
  // The package goes into a sub-folder of its own, so that the listing further down sees what the
  // build left there and none of the project's sources.
  options.outputPath = dir_ / L"out\\Setup.exe";
  // The running test program serves as the setup program that the package is built on.
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  // A fatal assertion, because the lines after it index report.outputs and open the file that the
  // build should have made.
  ASSERT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);
  ASSERT_FALSE(report.outputs.empty());
  EXPECT_EQ(report.outputs[0], options.outputPath);
  EXPECT_EQ(report.fileCount, files_.size());
  // Nothing but the outputs is left in the output folder.
  std::vector<std::wstring> listed = dir_.List(L"out\\");
  EXPECT_EQ(listed.size(), report.outputs.size());
  for (const std::wstring& name : listed) EXPECT_EQ(name.find(L".velbuild"), std::wstring::npos);
  if (v.volumes || v.separate) {
    EXPECT_GT(report.outputs.size(), 1u);
  } else {
    EXPECT_EQ(report.outputs.size(), 1u);
  }

  PackageContents c;
  ReadOptions read;
  read.password = v.password;
  // The entries' bytes are compared with the sources below, so the reader is asked to keep them.
  read.keepEntryData = true;
  ASSERT_EQ(ReadPackage(options.outputPath, read, c, message), 0u) << WideToUtf8(message);

  // Locator and volumes.
  ASSERT_TRUE(c.hasLocator);
  // With separate placement the payload lies in the second set of volumes, while the setup's own
  // entries stay in c.archive. From here on `files` means whichever set holds the payload.
  const ArchiveContents& files = v.separate ? c.spanned : c.archive;
  size_t volumeCount = c.archive.volumes.size() + c.spanned.volumes.size();
  // The setup program counts as a volume too. In a variant without volumes the one output,
  // Setup.exe, is matched by one volume in c.archive and none in c.spanned.
  EXPECT_EQ(volumeCount, report.outputs.size());
  for (const ArchiveContents* a : {&c.archive, &c.spanned})
    for (const VolumeInfo& vol : a->volumes) {
      EXPECT_TRUE(vol.digestMatches) << WideToUtf8(vol.path);
      // Bit 0 of a volume's flags has to be set exactly when the variant has a password, in the
      // later volumes as well as in the first.
      EXPECT_EQ((vol.header.flags & 1) != 0, *v.password != 0);
      // The 16-byte package code in a volume's header ties it to the database. If one volume had a
      // different code, the set would not belong together.
      EXPECT_EQ(std::memcmp(vol.header.packageCode, c.database->header.data() + kHeaderPackageCode, 16), 0);
    }
  if (v.volumes) {
    EXPECT_GT(files.volumes.size(), 1u);
  }

  // The setup's own entries in the order the runtime reads them.
  ASSERT_GE(c.archive.entries.size(), 3u);
  EXPECT_EQ(c.archive.entries[0].header.id, kEntrySetupDatabase);
  EXPECT_EQ(c.archive.entries[1].header.id, kEntrySetupIcon);
  EXPECT_EQ(std::string(c.archive.entries[1].data.begin(), c.archive.entries[1].data.end()), TinyIcon());
  EXPECT_EQ(c.archive.entries[2].header.id, kEntryReadme);
  EXPECT_EQ(std::string(c.archive.entries[2].data.begin(), c.archive.entries[2].data.end()), "Read me first.\r\n");
  // Three entries belong to the setup itself. The seven payload files follow them, giving ten,
  // unless they were placed in the separate set.
  EXPECT_EQ(c.archive.entries.size(), v.separate ? 3u : 3u + files_.size());

  // Every payload file: its entry carries its record id, facts and bytes; its
  // record its name, folder and component.
  const SetupDatabase& db = *c.database;
  // Indexed by id, because the payload's order in the archive is not part of what this test
  // promises. When the payload shares the setup's archive, the map holds the setup's three entries
  // as well, which does no harm.
  std::map<uint64_t, const EntryInfo*> entries;
  for (const EntryInfo& e : files.entries) entries[e.header.id] = &e;
  for (const PayloadCase& f : files_) {
    std::wstring target = f.folder + L"\\" + f.name;
    // The id comes from the installed path, not from the source. For payload\big.bin the text is
    // <INSTALLDIR>\data.bin, so renaming the target changes the id while moving the source does
    // not.
    uint64_t id = DeriveRecordId(rec::file::kTag, target);
    ASSERT_TRUE(entries.count(id)) << WideToUtf8(target);
    const EntryInfo& e = *entries[id];
    EXPECT_EQ(std::string(e.data.begin(), e.data.end()), f.bytes) << WideToUtf8(target);
    WIN32_FILE_ATTRIBUTE_DATA facts;
    ASSERT_TRUE(GetFileAttributesExW((dir_ / f.source).c_str(), GetFileExInfoStandard, &facts));
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. The result is the file time as one number, the form in which the entry and the
    // record store it.
    EXPECT_EQ(e.header.lastWriteTime, static_cast<uint64_t>(facts.ftLastWriteTime.dwHighDateTime) << 32 | facts.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(e.header.attributes, facts.dwFileAttributes);
    const Record* file = FindRecord(db, id, rec::file::kTag);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Get(*file, rec::file::TargetName).defaultText, f.name);
    EXPECT_EQ(Get(*file, rec::file::AuthoredName), f.source);
    EXPECT_EQ(Get(*file, rec::file::ByteSize), f.bytes.size());
    EXPECT_EQ(Get(*file, rec::file::LastWriteTime), e.header.lastWriteTime);
    const Record* folder = FindRecord(db, Get(*file, rec::file::FolderRef), rec::fldr::kTag);
    ASSERT_NE(folder, nullptr) << WideToUtf8(target);
    // A file record refers to a folder record, which in turn names a variable holding the path.
    // Both steps are followed here, so a broken link anywhere in the chain fails the test.
    const Record* folderSymbol = Symbol(db, Get(*folder, rec::fldr::FolderSymbol).c_str());
    ASSERT_NE(folderSymbol, nullptr);
    // INSTALLDIR is compared by name because its value is the default folder,
    // <ProgramFilesFolder>\Round Trip. The other folders hold their path as their value, for
    // example <INSTALLDIR>\bin.
    std::wstring folderText = Get(*folderSymbol, rec::symb::Name) == L"INSTALLDIR" ? L"<INSTALLDIR>"
                                                                                   : Get(*folderSymbol, rec::symb::Value).defaultText;
    EXPECT_EQ(folderText, f.folder);
    bool extra = f.source.find(L"extras") != std::wstring::npos;
    EXPECT_EQ(Get(*file, rec::file::ComponentRefs),
              std::vector<uint64_t>{DeriveRecordId(rec::cmp9::kTag, extra ? L"Extras" : L"Main")});
    // The project sets install = "always" for data.bin, which is stored as 5. Files without that
    // key get 4.
    EXPECT_EQ(Get(*file, rec::file::InstallAction), f.name == L"data.bin" ? 5 : 4);
    EXPECT_TRUE(Get(*file, rec::file::Digest).empty());  // only assemblies' files carry one
  }
  // A sub-folder's parent is the folder above it.
  const Record* extrasA = FindRecord(db, DeriveRecordId(rec::fldr::kTag, L"<INSTALLDIR>\\extras\\a"), rec::fldr::kTag);
  ASSERT_NE(extrasA, nullptr);
  // The project lists no folder <INSTALLDIR>\extras\a; it follows from the ** pattern reaching
  // a\note.txt. Its record still has to hang below that of <INSTALLDIR>\extras.
  EXPECT_EQ(Get(*extrasA, rec::fldr::ParentRef), DeriveRecordId(rec::fldr::kTag, L"<INSTALLDIR>\\extras"));

  // Variables: the project's, the product's and the predefined ones.
  const Record* greeting = Symbol(db, L"Greeting");
  ASSERT_NE(greeting, nullptr);
  EXPECT_EQ(Get(*greeting, rec::symb::Value), (LocalizedText{L"Hello", {{1031, L"Hallo"}}}));
  const Record* secret = Symbol(db, L"Secret");
  ASSERT_NE(secret, nullptr);
  // The key hidden = true becomes bit 0x10 of the flags. The printed form at the end of this test
  // must then withhold the value.
  EXPECT_EQ(Get(*secret, rec::symb::SymbolFlags) & 0x10, 0x10u);
  EXPECT_EQ(Get(*Symbol(db, L"ProductName"), rec::symb::Value).defaultText, L"Round Trip");
  EXPECT_EQ(Get(*Symbol(db, L"ProductName"), rec::symb::Number), 404u);
  EXPECT_EQ(Get(*Symbol(db, L"ProductCode"), rec::symb::Value).defaultText, L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(Get(*Symbol(db, L"INSTALLDIR"), rec::symb::Value).defaultText, L"<ProgramFilesFolder>\\Round Trip");
  // This variable holds the name of another variable, without angle brackets, and not a path.
  EXPECT_EQ(Get(*Symbol(db, L"PRIMARYFOLDER"), rec::symb::Value).defaultText, L"INSTALLDIR");
  const Record* programFiles = Symbol(db, L"ProgramFilesFolder");
  ASSERT_NE(programFiles, nullptr);
  EXPECT_EQ(Get(*programFiles, rec::symb::SymbolFlags) & 1, 1u);

  // Components, languages and the product.
  const Record* main = FindRecord(db, DeriveRecordId(rec::cmp9::kTag, L"Main"), rec::cmp9::kTag);
  const Record* extras = FindRecord(db, DeriveRecordId(rec::cmp9::kTag, L"Extras"), rec::cmp9::kTag);
  ASSERT_TRUE(main && extras);
  EXPECT_EQ(Get(*main, rec::cmp9::Title), (LocalizedText{L"Main files", {{1031, L"Hauptdateien"}}}));
  // Extras names Main as its parent in the project, but the stored link runs the other way: the
  // parent lists its children.
  EXPECT_EQ(Get(*main, rec::cmp9::Children), std::vector<uint64_t>{extras->id});
  // The state "fixed" is stored as 4, and "not_selected" in the next line as 2.
  EXPECT_EQ(Get(*main, rec::cmp9::StateIfTrue), 4);
  EXPECT_EQ(Get(*extras, rec::cmp9::StateIfTrue), 2);
  // The three files of Main add up to 221000 bytes. The files of Extras are not included, although
  // it is a child of Main.
  EXPECT_EQ(Get(*main, rec::cmp9::Size1), 70000u + 1000u + 150000u);
  const Record* english = FindRecord(db, DeriveRecordId(rec::lang::kTag, L"1033"), rec::lang::kTag);
  const Record* german = FindRecord(db, DeriveRecordId(rec::lang::kTag, L"1031"), rec::lang::kTag);
  ASSERT_TRUE(english && german);
  EXPECT_EQ(Get(*english, rec::lang::LangFlags), 2u);
  // The mask keeps the low 16 bits, where the language number is, and leaves the upper half of the
  // field out of the comparison.
  EXPECT_EQ(Get(*german, rec::lang::LangId) & 0xFFFF, 1031u);
  ASSERT_NE(db.header[0], 0);
  const Record* product = FindRecord(db, DeriveRecordId(rec::inst::kTag, L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"), rec::inst::kTag);
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(Get(*product, rec::inst::VersionHigh), 0x00030004u);
  EXPECT_EQ(Get(*product, rec::inst::VersionLow), 0x00050006u);
  // The product lists its top-level component alone. Extras is reached through the children of
  // Main, so listing it here too would make it appear twice.
  EXPECT_EQ(Get(*product, rec::inst::Components), std::vector<uint64_t>{main->id});
  EXPECT_EQ(Get(*product, rec::inst::MainSequence), DeriveRecordId(MakeTag("aseq"), L"Main"));
  uint32_t flags = Get(*product, rec::inst::ProductFlags);
  // Bits 28 and 29 hold the placement of the product's files: 1 for the setup's own archive, 2 for
  // the separate volumes.
  EXPECT_EQ((flags >> 28) & 3u, v.separate ? 2u : 1u);
  EXPECT_EQ(HeaderU32(db, kHeaderRecordCount), db.recordCount);
  EXPECT_EQ(HeaderU32(db, kHeaderStoredFileCount), 0u);

  // The resources of the setup program.
  std::map<std::wstring, std::wstring> version(c.versionStrings.begin(), c.versionStrings.end());
  EXPECT_EQ(version[L"ProductName"], L"Round Trip");
  EXPECT_EQ(version[L"ProductVersion"], L"3.4.5.6");
  EXPECT_EQ(version[L"CompanyName"], L"Example");
  // The project sets no package code, so there is no literal to compare with. The version resource
  // and the database must agree on the one that was derived.
  EXPECT_EQ(version[L"PackageCode"], Get(*Symbol(db, L"PackageCode"), rec::symb::Value).defaultText);
  EXPECT_TRUE(c.hasIcon);
  ASSERT_TRUE(c.container);
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(FindResourceData(c.container.get(), kResourceString, 65, 1031, &data, &size), 0u);
  // The stored size counts the terminating zero, which is left out of the comparison.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size - 1), "Abbrechen");
  // The same string id asked for with language 0 gives the English text, whereas 1031 gave the
  // German one.
  ASSERT_EQ(FindResourceData(c.container.get(), kResourceString, 65, 0, &data, &size), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size - 1), "Cancel");

  // The printed form names what was read.
  std::wstring text = FormatPackage(c);
  EXPECT_NE(text.find(L"(verified)"), std::wstring::npos);
  EXPECT_EQ(text.find(L"MISMATCH"), std::wstring::npos);
  EXPECT_NE(text.find(L"TargetName = \"data.bin\""), std::wstring::npos);
  // The hidden variable must still be listed, with its value masked. The next check makes sure
  // that the value does not slip out anywhere else in the text.
  EXPECT_NE(text.find(L"Value = *HIDDEN*"), std::wstring::npos);
  EXPECT_EQ(text.find(L"s3cret"), std::wstring::npos);
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores. The volume sizes lie far below the 221000 bytes of the larger payload files,
// and one of them is written as "64K" to cover the text form of the key.
const Variant kVariants[] = {
    {"zlib", "zlib", "", "", false, false},
    {"lzma", "lzma", "", "", false, false},
    {"lzma2", "lzma2", "", "", false, false},
    {"zlib_password", "zlib", "password = \"Open Sesame 1\"\n", "Open Sesame 1", false, false},
    {"lzma2_password_unmasked", "lzma2", "password = \"pw\"\nmask_password = false\n", "pw", false, false},
    {"lzma_volumes", "lzma", "volume_size = 65536\n", "", true, false},
    {"zlib_volumes_password", "zlib", "volume_size = 40000\npassword = \"x\"\n", "x", true, false},
    {"lzma2_separate", "lzma2", "placement = \"separate\"\nvolume_size = \"64K\"\n", "", true, true},
};

INSTANTIATE_TEST_SUITE_P(Formats, PackageRoundTrip, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

class PackageBuild : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
  ScratchFolder dir_;
};

// The text ends inside a [[components.files]] entry. Whatever a test appends has to begin with a
// table header such as [archive], or its keys would be read as keys of that entry.
const char* const kMinimal =
    "[product]\nname = \"Ids\"\nversion = \"1.0\"\npublisher = \"Example\"\n"
    "product_code = \"{11111111-2222-3333-4444-555555555555}\"\ndefault_folder = \"<ProgramFilesFolder>\\\\Ids\"\n"
    "languages = [1033]\n[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\n"
    "[[components.files]]\nsource = \"p/**\"\n";

// Builds the project in `dir`, reads the package back and returns the ids of its records. It uses
// non-fatal checks, because the fatal ones of the test library work only in functions returning
// void. If no database could be read, the set is empty and packageCode keeps its old value.
std::set<uint64_t> BuildAndCollectIds(const ScratchFolder& dir, const std::wstring& out, std::wstring& packageCode) {
  BuildOptions options;
  options.projectPath = dir / L"project.toml";
  options.outputPath = dir / out;
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  EXPECT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);
  PackageContents c;
  EXPECT_EQ(ReadPackage(options.outputPath, {}, c, message), 0u) << WideToUtf8(message);
  std::set<uint64_t> ids;
  if (!c.database) return ids;
  // The tag 0 selects records of every type, where a real tag would limit the walk to one.
  ForEachRecord(*c.database, 0, [&](Record& r) {
    ids.insert(r.id);
    return true;
  });
  Guid g;
  std::memcpy(&g, c.database->header.data() + kHeaderPackageCode, 16);
  packageCode = GuidText(g);
  return ids;
}

TEST_F(PackageBuild, RecordIdsAreStableAcrossBuilds) {
  dir_.Write(L"project.toml", kMinimal);
  dir_.Write(L"p\\a.txt", "a");
  dir_.Write(L"p\\sub\\b.txt", "b");
  std::wstring code1, code2;
  std::set<uint64_t> first = BuildAndCollectIds(dir_, L"one\\Setup.exe", code1);
  std::set<uint64_t> second = BuildAndCollectIds(dir_, L"two\\Setup.exe", code2);
  // Two small files alone would not make this many records. The bound shows that the predefined
  // ones take part in the comparison too.
  EXPECT_GT(first.size(), 200u);
  EXPECT_EQ(first, second);
  // Without a package code in the project it is derived from the inputs:
  // the same inputs give the same code, another file another one.
  EXPECT_EQ(code1, code2);
  // A new file adds its records and keeps every other id.
  dir_.Write(L"p\\c.txt", "c");
  std::wstring code3;
  std::set<uint64_t> third = BuildAndCollectIds(dir_, L"three\\Setup.exe", code3);
  // std::includes needs both ranges sorted, which a std::set guarantees.
  EXPECT_TRUE(std::includes(third.begin(), third.end(), first.begin(), first.end()));
  // The new file lies beside a.txt, so its folder already has a record and just the file's own is
  // added.
  EXPECT_EQ(third.size(), first.size() + 1);
  EXPECT_NE(code3, code1);
}

TEST_F(PackageBuild, WrongPasswordIsRefusedOnReading) {
  dir_.Write(L"project.toml", std::string(kMinimal) + "[archive]\npassword = \"right\"\n");
  dir_.Write(L"p\\a.txt", "a");
  BuildOptions options;
  options.projectPath = dir_ / L"project.toml";
  options.outputPath = dir_ / L"Setup.exe";
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  ASSERT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);
  PackageContents c;
  ReadOptions read;
  read.password = "wrong";
  // The reader must refuse the password and say so in its message, and not merely fail. The same
  // contents object is then filled by a second reading with the right password.
  EXPECT_NE(ReadPackage(options.outputPath, read, c, message), 0u);
  EXPECT_NE(message.find(L"password"), std::wstring::npos) << WideToUtf8(message);
  read.password = "right";
  EXPECT_EQ(ReadPackage(options.outputPath, read, c, message), 0u) << WideToUtf8(message);
}

TEST_F(PackageBuild, TheCutStubIsTheRuntimeCopyWithItsChecksum) {
  // The cached setup program is the package cut at the archive offset and
  // restored: a PE whose checksum field holds its true checksum.
  dir_.Write(L"project.toml", kMinimal);
  dir_.Write(L"p\\a.txt", "a");
  std::wstring code;
  BuildAndCollectIds(dir_, L"Setup.exe", code);
  PackageContents c;
  std::wstring message;
  ASSERT_EQ(ReadPackage(dir_ / L"Setup.exe", {}, c, message), 0u) << WideToUtf8(message);
  ASSERT_TRUE(c.hasLocator);
  std::string package = ReadAll(dir_ / L"Setup.exe");
  // Without this check an offset past the end would let substr return the whole package, and the
  // test would go on with an uncut file.
  ASSERT_GT(package.size(), c.locator.archiveOffset);
  dir_.Write(L"SetupExe.$$$", package.substr(0, c.locator.archiveOffset));
  ASSERT_EQ(RestoreStub((dir_ / L"SetupExe.$$$").c_str()), 0u);
  DWORD stored = 0, computed = 0;
  ASSERT_EQ(MapFileAndCheckSumW((dir_ / L"SetupExe.$$$").c_str(), &stored, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
  EXPECT_EQ(stored, computed);
  // The locator carries the checksum from before the archive was attached, and the restored
  // program has to end up with exactly that value.
  EXPECT_EQ(stored, c.locator.savedCheckSum);
}

TEST_F(PackageBuild, ReplacesTheRuntimesOwnResources) {
  // The test program carries the built-in string container of the runtime;
  // the package's replaces it, and its version resource is the product's.
  dir_.Write(L"project.toml", kMinimal);
  dir_.Write(L"p\\a.txt", "a");
  std::wstring code;
  BuildAndCollectIds(dir_, L"Setup.exe", code);
  HMODULE module = LoadLibraryExW((dir_ / L"Setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  // Counts the languages under type 15, name 1. A container left over from the runtime in another
  // language would raise the count to 2.
  int containers = 0;
  EnumResourceLanguagesW(
      module, MAKEINTRESOURCEW(15), MAKEINTRESOURCEW(1),
      [](HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count) -> BOOL {
        // A lambda passed to the system as a callback cannot capture, so the counter travels as a
        // pointer in the last argument.
        ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&containers));
  FreeLibrary(module);
  EXPECT_EQ(containers, 1);
}

TEST_F(PackageBuild, AWebPackageKeepsTheFilesInArchivesForTheServer) {
  dir_.Write(L"project.toml",
             std::string(kMinimal) +
                 "[[components]]\nname = \"Extra\"\nfolder = \"<INSTALLDIR>\\\\extra\"\nown_package = true\n"
                 "[[components.files]]\nsource = \"x/*\"\n"
                 "[archive]\nplacement = \"web\"\ndownload_url = \"https://example.com/p\"\npassword = \"pw\"\n");
  // Made at run time, so that the test program (the runtime here) does not
  // carry the text itself.
  std::string marker;
  // Because 7 and 26 have no common factor, the steps run through the whole alphabet before
  // repeating: a, h, o, v, c and so on, 40 letters in all.
  for (int i = 0; i < 40; ++i) marker.push_back(static_cast<char>('a' + (i * 7) % 26));
  dir_.Write(L"p\\a.txt", marker);
  dir_.Write(L"x\\b.txt", "extra file");
  BuildOptions options;
  options.projectPath = dir_ / L"project.toml";
  options.outputPath = dir_ / L"out\\Setup.exe";
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  ASSERT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);
  std::set<std::wstring> names;
  for (const std::wstring& out : report.outputs) names.insert(out.substr(out.find_last_of(L'\\') + 1));
  // Extra has own_package set and gets an archive under its own name, while the files of Core go
  // into _VelMain.vez. The setup program carries neither.
  EXPECT_EQ(names, (std::set<std::wstring>{L"Setup.exe", L"_VelMain.vez", L"Extra.vez"}));
  EXPECT_EQ(ReadAll(options.outputPath).find(marker), std::string::npos);

  PackageContents c;
  ReadOptions read;
  read.password = "pw";
  ASSERT_EQ(ReadPackage(options.outputPath, read, c, message), 0u) << WideToUtf8(message);
  const Record* found = FindRecord(*c.database, DeriveRecordId(rec::inst::kTag, L"{11111111-2222-3333-4444-555555555555}"),
                                   rec::inst::kTag);
  ASSERT_NE(found, nullptr);
  const Record& product = *found;
  // Masking with the three placement flags and comparing with one of them proves that it is set
  // and that the other two are clear.
  EXPECT_EQ(Get(product, rec::inst::ProductFlags) & (kProductWebPackage | kProductFilesInOwnArchive | kProductFilesSpanned),
            kProductWebPackage);
  EXPECT_EQ(Get(product, rec::inst::DownloadUrl), L"https://example.com/p");
  // Starts as false, so the test also fails when no component named Extra is found.
  bool ownPackage = false;
  ForEachRecord(*c.database, rec::cmp9::kTag, [&](Record& r) {
    if (Get(r, rec::cmp9::Name) == L"Extra") ownPackage = (Get(r, rec::cmp9::ComponentFlags) & kComponentOwnPackage) != 0;
    return true;
  });
  EXPECT_TRUE(ownPackage);
}

}  // namespace
}  // namespace vel::builder
