// Whole quiet runs of Setup.exe with a package the builder made from a
// project with sequences of its own: the branch that /install, /remove and
// /repair choose, NAME=VALUE arguments as the sequences see them, and the
// exit code of a run whose main sequence fails or is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/folder_ops.h"
#include "setup/setup_data.h"
#include "setup/setup_database_file.h"
#include "tests/setup/run_package_support.h"
#include "tests/setup/setup_log_finder.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/child_process.h"

namespace vel {
namespace {

using test::AllTraceFields;
using test::TraceFields;

std::string U8(const std::wstring& text) { return test::Utf8(text); }

// The first sequence copies Who into Copied, sets the option selections
// (a137: defaults, then the $NAME=STATE arguments; a105 plans the components)
// and notes what they chose,
// and transfers by the run mode to a branch that names itself in Branch; the
// second appends what it sees.
// "Broken" is a first sequence whose transfer leads nowhere (it ends with -2).
constexpr const char* kProject = R"(
[product]
name = "Whole Run Test"
version = "1.0"
publisher = "Example"
product_code = "{3C5D7E9F-1A2B-4C3D-9E8F-7A6B5C4D3E2F}"
default_folder = "<ProgramFilesFolder>\\Whole Run Test"
languages = [1033]
log_name = "WfWholeRun"
main_sequence = "Main"
execute_sequence = "After"

[[variables]]
name = "Branch"
value = "none"
[[variables]]
name = "Who"
value = "nobody"
[[variables]]
name = "Copied"
value = ""
[[variables]]
name = "Secret"
value = ""
hidden = true
[[variables]]
name = "SecretExpected"
value = "s3cret value"
hidden = true
[[variables]]
name = "SecretSeen"
value = ""

[[variables]]
name = "WantedExitCode"
value = ""
[[variables]]
name = "DocsChoice"
value = ""
[[variables]]
name = "ExtrasChoice"
value = ""

[[components]]
name = "Docs"
folder = "<INSTALLDIR>"
default_state = "not_selected"
[[components]]
name = "Extras"
folder = "<INSTALLDIR>"

[[sequences]]
name = "Main"
[[sequences.actions]]
type = "set_variable"
name = "CopyWho"
variable = "Copied"
value = "<Who>"
[[sequences.actions]]
type = "set_variable"
name = "CheckSecret"
variable = "SecretSeen"
value = "yes"
condition = "Secret = SecretExpected"
[[sequences.actions]]
type = "set_variable"
name = "OwnExitCode"
variable = "VlsExitCode"
value = "<WantedExitCode>"
condition = "WantedExitCode <> \"\""
[[sequences.actions]]
type = "a137"
name = "InitOptions"
[[sequences.actions]]
type = "a105"
name = "PlanComponents"
[[sequences.actions]]
type = "set_variable"
name = "DocsChosen"
variable = "DocsChoice"
value = "chosen"
condition = "$Docs = 3"
[[sequences.actions]]
type = "set_variable"
name = "ExtrasDropped"
variable = "ExtrasChoice"
value = "dropped"
condition = "$Extras <> 3"
[[sequences.actions]]
type = "transfer"
name = "ToInstall"
sequence = "Main.Install"
condition = "VlsRunMode = 1"
[[sequences.actions]]
type = "transfer"
name = "ToRemove"
sequence = "Main.Remove"
condition = "VlsRunMode = 2"
[[sequences.actions]]
type = "transfer"
name = "ToRepair"
sequence = "Main.Repair"
condition = "VlsRunMode = 4"
[[sequences.actions]]
type = "terminate"
name = "NoMode"

[[sequences]]
name = "Main.Install"
[[sequences.actions]]
type = "set_variable"
name = "BranchInstall"
variable = "Branch"
value = "Install"

[[sequences]]
name = "Main.Remove"
[[sequences.actions]]
type = "set_variable"
name = "BranchRemove"
variable = "Branch"
value = "Remove"

[[sequences]]
name = "Main.Repair"
[[sequences.actions]]
type = "set_variable"
name = "BranchRepair"
variable = "Branch"
value = "Repair"

[[sequences]]
name = "After"
[[sequences.actions]]
type = "set_variable"
name = "Finished"
variable = "Copied"
value = "<Copied>, after <Branch>"

[[records]]
type = "aseq"
name = "Broken"
fields = ["Broken", ["a002:Nowhere"], 0]
[[records]]
type = "a002"
name = "Nowhere"
fields = [0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, "Nowhere", "", "", "", "0x1234"]
)";

// The same product with the failing first sequence.
std::string BrokenProject() {
  std::string text = kProject;
  const std::string from = "main_sequence = \"Main\"";
  text.replace(text.find(from), from.size(), "main_sequence = \"aseq:Broken\"");
  const std::string log = "log_name = \"WfWholeRun\"";
  text.replace(text.find(log), log.size(), "log_name = \"WfWholeRunBroken\"");
  return text;
}

struct Packages {
  test::ScratchFolder folder;
  std::wstring main;
  std::wstring broken;
};
Packages* g_packages = nullptr;

const std::wstring& RuntimePath() {
  static const std::wstring path = test::HostPathToWindows(VEL_SETUP_EXE);
  return path;
}

DWORD Build(const test::ScratchFolder& folder, const std::wstring& name, const std::string& project,
            std::wstring& package, std::wstring& message) {
  folder.Write(name + L"\\project.toml", project);
  builder::BuildOptions options;
  options.projectPath = folder / (name + L"\\project.toml");
  options.outputPath = folder / (name + L"\\out\\Setup.exe");
  options.runtimePath = RuntimePath();
  builder::BuildReport report;
  DWORD error = builder::BuildPackage(options, report, message);
  package = report.outputs.empty() ? std::wstring() : report.outputs.front();
  return error;
}

struct SetupRun {
  DWORD exitCode = 0;
  bool ended = false;
  std::wstring logPath;
  std::string log;

  std::vector<std::string> Changes() const { return AllTraceFields(log, "00070005"); }
  bool Changed(const std::string& change) const {
    std::vector<std::string> all = Changes();
    return std::find(all.begin(), all.end(), change) != all.end();
  }
};

// Runs the program quietly with the arguments and a marker; the log is the
// one in the temporary folder whose name starts with logPrefix and that
// holds the marker.
SetupRun RunSetup(const std::wstring& program, const std::wstring& arguments, const std::wstring& logPrefix) {
  SetupRun run;
  std::wstring marker = test::UniqueMarker();
  test::ChildProcess child;
  EXPECT_TRUE(child.Start(program, L"/q2 " + arguments + L" " + marker));
  run.ended = child.Wait(120000, &run.exitCode);
  EXPECT_TRUE(run.ended) << "Setup.exe did not end";
  for (const std::wstring& name : test::MatchingFiles(test::TempFolder(), logPrefix + L"-*.log")) {
    std::wstring path = test::TempFolder() + name;
    std::string text = test::ReadShared(path);
    if (text.find(U8(test::MarkerInLog(marker))) == std::string::npos) continue;
    run.logPath = path;
    run.log = std::move(text);
    break;
  }
  return run;
}

// The run's working folder (named by its session id) and its log go.
void CleanUp(const SetupRun& run) {
  for (const std::string& change : run.Changes()) {
    if (change.compare(0, 10, "SessionID|") != 0) continue;
    std::string id = change.substr(change.rfind('|') + 1);
    if (!id.empty())
      RemoveFolder(test::TempFolder() + std::wstring(id.begin(), id.end()), kRemoveFolderFiles | kRemoveFolderSubfolders);
  }
  if (!run.logPath.empty()) DeleteFileW(run.logPath.c_str());
}

class WholeRunTest : public test::SetupStateTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RuntimeInit(), 0);
    auto packages = std::make_unique<Packages>();
    std::wstring message;
    ASSERT_EQ(Build(packages->folder, L"main", kProject, packages->main, message), 0u) << U8(message);
    ASSERT_EQ(Build(packages->folder, L"broken", BrokenProject(), packages->broken, message), 0u) << U8(message);
    g_packages = packages.release();
    RuntimeShutdown();
  }
  static void TearDownTestSuite() {
    delete g_packages;
    g_packages = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(g_packages, nullptr);
    test::SetupStateTest::SetUp();
  }
};

TEST_F(WholeRunTest, TheModeOptionChoosesTheBranch) {
  struct Case {
    const wchar_t* option;
    const char* mode;
    const char* branch;
    const char* logSuffix;
    bool extrasKept;  // a removal deselects every component
  };
  const Case cases[] = {
      {L"", "1", "Install", "Install", true},  // a fresh package installs by default
      {L"/install", "1", "Install", "Install", true},
      {L"/remove", "2", "Remove", "Remove", false},
      {L"/repair", "4", "Repair", "Repair", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.option));
    SetupRun run = RunSetup(g_packages->main, c.option, L"WfWholeRun");
    ASSERT_FALSE(run.logPath.empty()) << "no log of the run";
    // Nothing completed an installation: the run is rolled back.
    EXPECT_EQ(run.exitCode, 6u);
    std::string name = U8(run.logPath.substr(test::TempFolder().size()));
    EXPECT_TRUE(std::regex_match(name, std::regex(std::string("WfWholeRun-20\\d{6}T\\d{6}-") + c.logSuffix + "\\.log")))
        << name;
    EXPECT_TRUE(run.Changed(std::string("VlsRunMode||") + c.mode)) << run.log;
    EXPECT_EQ(AllTraceFields(run.log, "0007002D"), std::vector<std::string>{std::string("Main|1|Main.") + c.branch});
    EXPECT_TRUE(run.Changed(std::string("Branch|none|") + c.branch));
    EXPECT_FALSE(run.Changed("SecretSeen||yes")) << "the condition holds only with the argument";
    // The components keep their default selections but in a removal.
    EXPECT_FALSE(run.Changed("DocsChoice||chosen"));
    EXPECT_EQ(run.Changed("ExtrasChoice||dropped"), !c.extrasKept);
    // The second sequence runs after the branch and sees its result.
    EXPECT_EQ(AllTraceFields(run.log, "0007002B"), (std::vector<std::string>{"Main|1", "After|1"}));
    EXPECT_TRUE(run.Changed(std::string("Copied|nobody|nobody, after ") + c.branch));
    EXPECT_EQ(TraceFields(run.log, "0007200A"), std::string(c.mode) + "|0");
    CleanUp(run);
  }
}

TEST_F(WholeRunTest, AssignmentsAreAppliedBeforeTheSequencesAndHiddenValuesStayHidden) {
  SetupRun run = RunSetup(g_packages->main, L"\"Who=Alice B\" \"secret=s3cret value\" Unknown=1 $Docs=4 $Extras=3 $Nothing=4",
                     L"WfWholeRun");
  ASSERT_FALSE(run.logPath.empty());
  EXPECT_EQ(run.exitCode, 6u);
  // The assignment, traced when it is applied; the name's case does not matter.
  EXPECT_TRUE(run.Changed("Who|nobody|Alice B")) << run.log;
  EXPECT_TRUE(run.Changed("Secret||*HIDDEN*"));
  EXPECT_EQ(run.log.find("s3cret"), std::string::npos) << "not even in the traced command line";
  EXPECT_NE(TraceFields(run.log, "0007205D").find(" secret=*HIDDEN* "), std::string::npos) << run.log;
  // The first sequence saw both values.
  EXPECT_TRUE(run.Changed("Copied||Alice B"));
  EXPECT_TRUE(run.Changed("SecretSeen||yes"));
  EXPECT_TRUE(run.Changed("Copied|Alice B|Alice B, after Install"));
  // An unknown name is looked up and traced; an argument that starts with $
  // is a component selection, never a variable.
  std::vector<std::string> unknown = AllTraceFields(run.log, "0007A03C");
  EXPECT_NE(std::find(unknown.begin(), unknown.end(), "Unknown"), unknown.end());
  EXPECT_EQ(std::find(unknown.begin(), unknown.end(), "$Docs"), unknown.end());
  for (const std::string& change : run.Changes()) EXPECT_NE(change.compare(0, 5, "$Docs"), 0) << change;
  // The option selections take the $NAME=STATE arguments (select Docs: to
  // be installed; deselect Extras: not installed; an unknown component is
  // traced), and the steps after them see the components' new states.
  EXPECT_EQ(AllTraceFields(run.log, "00072046"), (std::vector<std::string>{"4|Docs|1", "3|Extras|2"}));
  EXPECT_EQ(AllTraceFields(run.log, "0007A023"), std::vector<std::string>{"Nothing"});
  EXPECT_TRUE(run.Changed("DocsChoice||chosen"));
  EXPECT_TRUE(run.Changed("ExtrasChoice||dropped"));
  CleanUp(run);
}

// The first exit code set wins, also when the package set it through its
// variable: the rolled-back run keeps the package's code instead of 6.
TEST_F(WholeRunTest, AnExitCodeThePackageSetsWins) {
  SetupRun run = RunSetup(g_packages->main, L"WantedExitCode=42", L"WfWholeRun");
  ASSERT_FALSE(run.logPath.empty());
  EXPECT_EQ(run.exitCode, 42u);
  EXPECT_TRUE(run.Changed("VlsExitCode|0|42")) << run.log;
  EXPECT_EQ(AllTraceFields(run.log, "00072015"), std::vector<std::string>{}) << "no other code was set";
  EXPECT_EQ(TraceFields(run.log, "0007A000"), "-1|42") << "the failed status reports the package's code";
  CleanUp(run);
}

TEST_F(WholeRunTest, AFailingMainSequenceEndsWith19AndTheSecondStillRuns) {
  SetupRun run = RunSetup(g_packages->broken, L"", L"WfWholeRunBroken");
  ASSERT_FALSE(run.logPath.empty());
  EXPECT_EQ(run.exitCode, 19u);
  EXPECT_EQ(AllTraceFields(run.log, "0007002B"), (std::vector<std::string>{"Broken|1", "After|1"}));
  EXPECT_EQ(AllTraceFields(run.log, "0007002C"), (std::vector<std::string>{"Broken|1|-2", "After|1|0"}));
  EXPECT_TRUE(run.Changed("Copied||, after none"));
  EXPECT_EQ(TraceFields(run.log, "00072015"), "0|19");
  CleanUp(run);
}

TEST_F(WholeRunTest, APackageDatabaseWithoutMainSequenceEndsWith19) {
  // The package's own database with the product's first sequence taken out,
  // loaded through /d: by the package.
  InitSetupDataServices();
  test::ScratchFolder folder;
  std::wstring path = folder / L"NoMain.dat";
  ASSERT_EQ(test::WritePlainDatabase(g_packages->main, path), 0u);
  DatabasePtr db;
  ASSERT_EQ(LoadDatabaseFile(path.c_str(), db), 0u);
  ASSERT_NE(db->product, nullptr);
  Set(*db->product, rec::inst::MainSequence, uint64_t{0});
  ASSERT_EQ(SaveSetupDatabase(path.c_str(), *db), 0u);
  db.reset();
  ReleaseSetupData();

  SetupRun run = RunSetup(g_packages->main, L"\"/d:" + path + L"\"", L"WfWholeRun");
  ASSERT_FALSE(run.logPath.empty());
  EXPECT_EQ(run.exitCode, 19u);
  EXPECT_EQ(TraceFields(run.log, "00072006"), U8(path));
  EXPECT_EQ(AllTraceFields(run.log, "0007002B"), (std::vector<std::string>{"After|1"}));
  EXPECT_EQ(TraceFields(run.log, "00072015"), "0|19");
  CleanUp(run);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace vel
