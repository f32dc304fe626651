// Whole runs of Setup.exe with packages the builder made from it: the two
// main sequences of a quiet run, the log under its final name, and the exit
// code of a run whose first sequence is missing.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/file_ops.h"
#include "runtime/folder_ops.h"
#include "setup/setup_data.h"
#include "setup/setup_database_file.h"
#include "tests/setup/run_package_support.h"
#include "tests/setup/setup_log_finder.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/ui_driver.h"

namespace vel {
namespace {

using test::AllTraceFields;
using test::TraceFields;

std::string U8(const std::wstring& text) { return test::Utf8(text); }

// The log file names of the runs begin with this text. FindRunLog's first pattern and the two name
// regexes repeat it as a literal, so a change here must be made there too.
constexpr const char* kLogName = "WfSetupRun";

// The folder owns the built files and path points to the setup program built from it, so both have
// to live until the last test has run.
struct Package {
  test::ScratchFolder folder;
  std::wstring path;
};
// Shared by the tests of the suite, as one build serves them all. Stays null when the suite's
// set-up fails, which SetUp checks before each test.
Package* g_package = nullptr;

const std::wstring& RuntimePath() {
  static const std::wstring path = test::HostPathToWindows(VEL_SETUP_EXE);
  return path;
}

// What one run left behind. When ended is false the log was not looked for, so logPath and log are
// empty.
struct SetupRun {
  DWORD exitCode = 0;
  bool ended = false;
  bool windowSeen = false;
  std::wstring marker;
  std::string log;
  std::wstring logPath;
};

// The log of the run: in folder, named like pattern, holding the marker.
std::wstring FindRunLog(const std::wstring& folder, const std::wstring& pattern, const std::wstring& marker) {
  // The first match wins, since the marker is unique to a run. A log that cannot be opened reads
  // as empty text and is passed over.
  for (const std::wstring& name : test::MatchingFiles(folder, pattern)) {
    std::wstring path = folder + name;
    if (test::ReadShared(path).find(U8(test::MarkerInLog(marker))) != std::string::npos) return path;
  }
  return {};
}

// Waits in slices of 20 ms rather than once, so that a window shown only for part of the run is
// still noticed between two slices. After 120 seconds the test is marked as failed and the run
// returned without its log.
SetupRun RunSetup(const std::wstring& program, const std::wstring& arguments) {
  SetupRun run;
  run.marker = test::UniqueMarker();
  test::ChildProcess child;
  EXPECT_TRUE(child.Start(program, arguments + L" " + run.marker));
  const ULONGLONG end = GetTickCount64() + 120000;
  while (!(run.ended = child.Wait(20, &run.exitCode))) {
    if (!test::ProcessWindows(child.id()).empty()) run.windowSeen = true;
    if (GetTickCount64() > end) {
      ADD_FAILURE() << "Setup.exe did not end";
      return run;
    }
  }
  run.logPath = FindRunLog(test::TempFolder(), std::wstring(L"WfSetupRun-*.log"), run.marker);
  // A log named through the /log: option does not match the first pattern; this one fits the name
  // that LogOptionNamesTheLog asks for.
  if (run.logPath.empty()) run.logPath = FindRunLog(test::TempFolder(), L"wf e2e *.log", run.marker);
  run.log = test::ReadShared(run.logPath);
  return run;
}

// The run's working folder (the temporary folder and the session id) and its log go.
void CleanUp(const SetupRun& run) {
  // These lines carry name|old value|new value, so the text after the last bar is the session id
  // in force after the change.
  for (const std::string& change : AllTraceFields(run.log, "00070005")) {
    if (change.compare(0, 10, "SessionID|") != 0) continue;
    std::string id = change.substr(change.rfind('|') + 1);
    // With an empty id the path would be the temporary folder itself, and its whole content would
    // be removed.
    if (!id.empty()) RemoveFolder(test::TempFolder() + std::wstring(id.begin(), id.end()), kRemoveFolderFiles | kRemoveFolderSubfolders);
  }
  if (!run.logPath.empty()) DeleteFileChecked(run.logPath);
}

class SetupRunTest : public test::SetupStateTest {
 protected:
  static void SetUpTestSuite() {
    // The runtime is up only for the build; each test starts and stops it again through the base
    // fixture.
    ASSERT_EQ(RuntimeInit(), 0);
    auto package = std::make_unique<Package>();
    std::wstring message;
    ASSERT_EQ(test::BuildRunPackage(package->folder, kLogName, RuntimePath(), package->path, message), 0u)
        << U8(message);
    // Handed over only after the build succeeded; on a failed assertion the unique_ptr deletes the
    // package and g_package stays null.
    g_package = package.release();
    RuntimeShutdown();
  }
  static void TearDownTestSuite() {
    delete g_package;
    g_package = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(g_package, nullptr);
    test::SetupStateTest::SetUp();
  }
};

TEST_F(SetupRunTest, QuietRunRunsBothSequencesAndEndsUnderTheFinalLogName) {
  SetupRun run = RunSetup(g_package->path, L"/q2");
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 6u) << "nothing completed the installation: rolled back";
  EXPECT_FALSE(run.windowSeen);
  ASSERT_FALSE(run.logPath.empty()) << "no WfSetupRun-*.log with the run's marker";
  std::string name = U8(run.logPath.substr(test::TempFolder().size()));
  EXPECT_TRUE(std::regex_match(name, std::regex("WfSetupRun-20\\d{6}T\\d{6}-Install\\.log"))) << name;
  EXPECT_TRUE(test::FindSetupLog(run.marker).empty()) << "the temporary name is gone";

  const std::string& log = run.log;
  EXPECT_EQ(AllTraceFields(log, "0007002B"), (std::vector<std::string>{"Main|1", "Execute|1"}));
  EXPECT_EQ(AllTraceFields(log, "00072008"), (std::vector<std::string>{"SetMarker|SetMarker", "SetAfter|SetAfter"}));
  std::vector<std::string> changes = AllTraceFields(log, "00070005");
  EXPECT_NE(std::find(changes.begin(), changes.end(), "Marker|none|main ran"), changes.end()) << log;
  // The old value here is the new value of the change above, which shows that the second sequence
  // got the variable as the first one left it.
  EXPECT_NE(std::find(changes.begin(), changes.end(), "Marker|main ran|main ran, execute ran"), changes.end());
  // Each step starts from the value the step before ended with: 0 to 1, 1 to 3, 3 to 4.
  EXPECT_EQ(AllTraceFields(log, "00072034"), (std::vector<std::string>{"0|1", "1|3", "3|4"}));
  EXPECT_EQ(TraceFields(log, "0007200A"), "1|0");
  // The Restart Manager session spans the run.
  EXPECT_NE(TraceFields(log, "00072047"), "<none>");
  EXPECT_NE(TraceFields(log, "00072048"), "<none>");
  std::vector<std::string> lines = test::SplitLines(log);
  ASSERT_FALSE(lines.empty());
  // SplitLines adds no empty entry after a final newline, so back() is the last line written. It
  // may still end in a carriage return, hence a search instead of a comparison.
  EXPECT_NE(lines.back().find("===== Closing log file ====="), std::string::npos);
  CleanUp(run);
}

TEST_F(SetupRunTest, LogOptionNamesTheLog) {
  // The process id keeps test programs that run at the same time from sharing a log name.
  std::wstring unique = std::to_wstring(GetCurrentProcessId());
  std::wstring option = test::TempFolder() + L"wf e2e <ProductName> " + unique + L".log";
  SetupRun run = RunSetup(g_package->path, L"/q2 \"/log:" + option + L"\"");
  EXPECT_EQ(run.exitCode, 6u);
  // The run has replaced <ProductName> in the option by the product's name.
  EXPECT_EQ(run.logPath, test::TempFolder() + L"wf e2e Run Driver Test " + unique + L".log");
  EXPECT_NE(TraceFields(run.log, "0007002B"), "<none>");
  CleanUp(run);
}

TEST_F(SetupRunTest, MissingMainSequenceEndsWith19AndTheSecondStillRuns) {
  // An installed copy of the package's database whose product names no
  // first sequence, beside a plain Setup.exe.
  InitSetupDataServices();
  test::ScratchFolder folder;
  std::wstring extracted = folder / L"extracted.dat";
  ASSERT_EQ(test::WritePlainDatabase(g_package->path, extracted), 0u);
  DatabasePtr db;
  ASSERT_EQ(LoadDatabaseFile(extracted.c_str(), db), 0u);
  ASSERT_NE(db->product, nullptr);
  // A zero reference stands for no first sequence.
  Set(*db->product, rec::inst::MainSequence, uint64_t{0});
  SetHeaderU64(*db, kHeaderFirstInstall, 0x01D0000000000000ull);
  ASSERT_EQ(SaveSetupDatabase((folder / L"Setup.dat").c_str(), *db), 0u);
  // The database is let go before the services it was loaded under are released.
  db.reset();
  ReleaseSetupData();
  std::wstring program = folder / L"Setup.exe";
  ASSERT_TRUE(CopyFileW(RuntimePath().c_str(), program.c_str(), FALSE));

  SetupRun run = RunSetup(program, L"/q2 /repair");
  EXPECT_EQ(run.exitCode, 19u);
  ASSERT_FALSE(run.logPath.empty());
  std::string name = U8(run.logPath.substr(test::TempFolder().size()));
  EXPECT_TRUE(std::regex_match(name, std::regex("WfSetupRun-20\\d{6}T\\d{6}-Repair\\.log"))) << name;
  // The exact list also proves that no first sequence was started.
  EXPECT_EQ(AllTraceFields(run.log, "0007002B"), (std::vector<std::string>{"Execute|1"}));
  EXPECT_EQ(TraceFields(run.log, "00072015"), "0|19");
  CleanUp(run);
  // DeleteFile refuses a read-only file, so the attributes are reset before the scratch folder
  // goes out of scope.
  SetFileAttributesW((folder / L"Setup.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace vel
