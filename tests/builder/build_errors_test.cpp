// Builds that must fail: each gives its message and leaves no output behind.
#include <gtest/gtest.h>

#include "builder/package_builder.h"
#include "builder/payload_entry.h"
#include "builder/record_ids.h"
#include "builder_test_support.h"
#include "containers/archive_writer.h"
#include "runtime/runtime_context.h"

namespace vel::builder {
namespace {

using testing::ScratchFolder;

const char* const kProduct =
    "[product]\nname = \"Broken\"\nversion = \"1.0\"\npublisher = \"Example\"\n"
    "product_code = \"{11111111-2222-3333-4444-555555555555}\"\ndefault_folder = \"<ProgramFilesFolder>\\\\B\"\n"
    "languages = [1033]\n";

// googletest makes a new fixture object for each test, so each one starts with an empty scratch
// folder of its own. As a member, dir_ exists before SetUp writes into it and is deleted only
// after TearDown has run.
class BuildErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    dir_.Write(L"p\\a.txt", "a");
    dir_.Write(L"p\\b.txt", "b");
    dir_.Write(L"p\\sub\\c.txt", "c");
    // Build compares the whole listing of this folder with this one name after a failure. A
    // leftover package and a deleted neighbour would therefore both be noticed.
    dir_.Write(L"out\\keep.txt", "an unrelated file");
  }
  void TearDown() override { RuntimeShutdown(); }

  // The message of a failed build (relative to the scratch folder), or "(built)".
  std::string Build(const std::string& rest, const std::wstring& runtime = testing::SelfPath()) {
    dir_.Write(L"project.toml", std::string(kProduct) + rest);
    BuildOptions options;
    options.projectPath = dir_ / L"project.toml";
    options.outputPath = dir_ / L"out\\Setup.exe";
    options.runtimePath = runtime;
    BuildReport report;
    std::wstring message;
    // A successful build returns before the check of the output folder, since Setup.exe then
    // rightly lies beside keep.txt.
    if (BuildPackage(options, report, message) == 0) return "(built)";
    // The output folder holds only what was there before.
    std::vector<std::wstring> left = dir_.List(L"out\\");
    EXPECT_EQ(left, std::vector<std::wstring>{L"keep.txt"});
    std::string text = WideToUtf8(message);
    std::string prefix = WideToUtf8(dir_.path());
    // Each pass removes one occurrence, so the loop ends when none is left. The prefix ends with a
    // backslash, which leaves "project.toml:12:10: ..." without the name of the random folder.
    for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.replace(at, prefix.size(), "");
    return text;
  }

  ScratchFolder dir_;
};

TEST_F(BuildErrors, PayloadProblemsAreNamed) {
  const std::string files = "[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\n[[components.files]]\n";
  struct Case {
    const char* what;
    std::string rest;
    const char* message;
  } cases[] = {
      {"missing file", files + "source = \"p/missing.txt\"\n",
       "project.toml:12:10: payload file 'p/missing.txt' not found (error 2)"},
      {"empty glob", files + "source = \"p/*.dll\"\n", "project.toml:12:10: pattern 'p/*.dll' matches no file"},
      {"empty recursive glob", files + "source = \"q/**/*.txt\"\n",
       "project.toml:12:10: pattern 'q/**/*.txt' matches no file"},
      {"folder", files + "source = \"p/sub\"\n",
       "project.toml:12:10: payload path 'p/sub' is a folder; name its files with a pattern such as 'p/sub/**'"},
      {"bad double star", files + "source = \"p/**x\"\n", "project.toml:12:10: '**' must be a whole path segment in 'p/**x'"},
      {"same target twice", files + "source = \"p/*.txt\"\n[[components.files]]\nsource = \"p/sub/c.txt\"\nname = \"a.txt\"\n",
       "project.toml:14:10: 'p\\sub\\c.txt' would be installed as '<INSTALLDIR>\\a.txt', which line 12 already installs"},
      {"missing readme", "readme = \"nothing.txt\"\n",
       "project.toml:1:10: readme 'nothing.txt' not found (error 2)"},
      {"bad icon", "icon = \"p/a.txt\"\n", "project.toml:1:8: icon 'p/a.txt' is not an icon file (no icon directory)"},
      {"unknown record type", "[[records]]\ntype = \"zzzz\"\nname = \"x\"\n",
       "project.toml:8:1: record type 'zzzz' of records[1] (zzzz 'x') is not known"},
      {"record field count", "[[records]]\ntype = \"aseq\"\nname = \"x\"\nfields = [\"x\"]\n",
       "project.toml:8:1: records[1] (aseq 'x') needs 3 fields (Name, Actions, EventId), not 1"},
      {"record field type", "[[records]]\ntype = \"aseq\"\nname = \"x\"\nfields = [\"x\", [\"nope\"], 0]\n",
       "project.toml:11:17: records[1] (aseq 'x') field Actions element must name a record as \"tag:name\" or "
       "\"0x...\", not 'nope'"},
      {"record id taken", "[[variables]]\nname = \"V\"\nvalue = \"1\"\n[[records]]\ntype = \"symb\"\nname = \"v\"\n"
                          "fields = [0, 0, \"v\", \"2\", \"\"]\n",
       "project.toml:11:1: records[1] (symb 'v') has the same record id as variable 'V'"},
  };
  for (const Case& c : cases) {
    std::string rest = c.rest;
    // Support-file keys belong before [product].
    if (rest.rfind("readme", 0) == 0 || rest.rfind("icon", 0) == 0) {
      dir_.Write(L"project.toml", rest + kProduct);
      BuildOptions options;
      options.projectPath = dir_ / L"project.toml";
      options.outputPath = dir_ / L"out\\Setup.exe";
      options.runtimePath = testing::SelfPath();
      BuildReport report;
      std::wstring message;
      EXPECT_NE(BuildPackage(options, report, message), 0u) << c.what;
      std::string text = WideToUtf8(message);
      std::string prefix = WideToUtf8(dir_.path());
      // The prefix is taken off only at the start of the message, where the path of the project
      // file stands.
      if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
      EXPECT_EQ(text, c.message) << c.what;
      EXPECT_EQ(dir_.List(L"out\\"), std::vector<std::wstring>{L"keep.txt"}) << c.what;
      continue;
    }
    // Build rewrites project.toml for each case, so no case sees the keys of the one before. The
    // payload files from SetUp stay the same throughout.
    EXPECT_EQ(Build(rest), c.message) << c.what;
  }
}

TEST_F(BuildErrors, ARuntimeThatCannotCarryAnArchiveIsRefused) {
  dir_.Write(L"not-a-program.exe", std::string(20000, 'x'));
  // The project has no components, which leaves the runtime file as the reason to fail. The text
  // is searched, not compared as a whole, so further words around the expected part do no harm.
  std::string text = Build("", dir_ / L"not-a-program.exe");
  EXPECT_NE(text.find("not-a-program.exe: cannot read the resources of the runtime executable"), std::string::npos) << text;
  text = Build("", dir_ / L"missing.exe");
  EXPECT_NE(text.find("missing.exe: cannot read the runtime executable (error 2)"), std::string::npos) << text;
}

TEST_F(BuildErrors, AFileThatChangesSizeWhileReadFailsTheEntry) {
  dir_.Write(L"grows.bin", std::string(5000, 'g'));
  FileFacts facts;
  ASSERT_EQ(ReadFileFacts(dir_ / L"grows.bin", facts), 0u);
  // The facts are taken once, at 5000 bytes, and not read again. Rewriting the file with 7000 and
  // then 3000 bytes tests both directions against the same recorded size.
  for (const char* change : {"longer", "shorter"}) {
    dir_.Write(L"grows.bin", std::string(std::string(change) == "longer" ? 7000 : 3000, 'g'));
    ArchiveWriterOptions options;
    // The options hold a bare pointer into this string, so it has to be a named variable that
    // outlives the writer. It also serves the check after the writer is gone.
    std::wstring path = dir_ / L"archive.vez";
    options.path = path.c_str();
    ArchiveWriterPtr writer;
    ASSERT_EQ(CreateArchiveWriter(options, writer), 0u);
    // The buffer is smaller than each version of the file, so no version fits into it at once.
    std::vector<uint8_t> buffer(1024);
    std::wstring message;
    EXPECT_EQ(AddPayloadEntry(*writer, 1, dir_ / L"grows.bin", facts, L"grows.bin", buffer, message),
              static_cast<DWORD>(ERROR_FILE_INVALID))
        << change;
    EXPECT_EQ(WideToUtf8(message), "grows.bin: the file changed size while the package was built (it had 5000 bytes)")
        << change;
    writer.reset();  // an unfinished writer removes what it wrote
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << change;
  }
}

TEST_F(BuildErrors, ASmallFileThatChangedSinceTheListingIsRefused) {
  // Small files are read whole while the project is scanned; their size must
  // still be the one the folder listing gave.
  dir_.Write(L"small.txt", std::string(100, 's'));
  // The file has 100 bytes; a listing of 80 stands for a file that grew and one of 120 for a file
  // that shrank.
  for (uint64_t listed : {uint64_t{80}, uint64_t{120}}) {
    FileFacts facts;
    facts.size = listed;
    std::vector<uint8_t> content;
    // It starts as true so that the expectation below proves the call cleared it; the good case
    // further down starts from false for the same reason.
    bool kept = true;
    EXPECT_EQ(CompleteFileFacts(dir_ / L"small.txt", facts, &content, kKeptFileLimit, &kept),
              static_cast<DWORD>(ERROR_FILE_INVALID))
        << listed;
    EXPECT_FALSE(kept);
  }
  FileFacts facts;
  facts.size = 100;
  std::vector<uint8_t> content;
  bool kept = false;
  ASSERT_EQ(CompleteFileFacts(dir_ / L"small.txt", facts, &content, kKeptFileLimit, &kept), 0u);
  EXPECT_TRUE(kept);
  EXPECT_EQ(std::string(content.begin(), content.end()), std::string(100, 's'));
}

TEST_F(BuildErrors, AGoodBuildReplacesAnEarlierPackage) {
  const std::string files =
      "[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\n[[components.files]]\nsource = \"p/**\"\n";
  dir_.Write(L"out\\Setup.exe", "an older package");
  EXPECT_EQ(Build(files), "(built)");
  // The older file held 16 bytes, so a size above 20000 shows that the new package took its place.
  EXPECT_GT(testing::ReadAll(dir_ / L"out\\Setup.exe").size(), 20000u);
  // A failing build leaves the package of the last good build alone.
  std::string before = testing::ReadAll(dir_ / L"out\\Setup.exe");
  // The extra key falls into the last [[components.files]] table, which makes the project invalid
  // while everything before it stays as in the good build.
  dir_.Write(L"project.toml", std::string(kProduct) + files + "source2 = 1\n");
  // Build is not used here, because after a failure it expects keep.txt alone in the output
  // folder, and the package of the good build must still be there.
  BuildOptions options;
  options.projectPath = dir_ / L"project.toml";
  options.outputPath = dir_ / L"out\\Setup.exe";
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  EXPECT_NE(BuildPackage(options, report, message), 0u);
  EXPECT_EQ(testing::ReadAll(dir_ / L"out\\Setup.exe"), before);
}

}  // namespace
}  // namespace vel::builder
