// The run driver in process: the two main sequences, then the end of the run
// (the log's final name, completion or rollback, the stored files and the
// cached database, the font change and the restart decision), with a package
// the builder made from this test program.
#include "setup/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/sequence_runner.h"
#include "items/tracked_paths.h"
#include "runtime/file_ops.h"
#include "runtime/folder_ops.h"
#include "runtime/trace_log.h"
#include "setup/command_line_options.h"
#include "setup/finish_run.h"
#include "setup/log_final_name.h"
#include "setup/run_driver_hosts.h"
#include "setup/prepare_setup_hosts.h"
#include "setup/run_state.h"
#include "setup/setup_data.h"
#include "setup/setup_state.h"
#include "tests/setup/run_package_support.h"
#include "tests/setup/setup_test_support.h"
#include "variables/symbols.h"

namespace vel {
namespace {

using test::AllTraceFields;
using test::TraceFields;

// Runs RunSequences and FinishRun in process on a small package that is built once for the whole
// suite. Load takes a test from its arguments through parsing and loading to bound hosts; the test
// then runs the real sequences or lets Complete set the phase and status they would leave, and
// calls FinishRun. Results are read from the setup state, the disk and the trace lines, which are
// looked up by their identifier. FinishRun can move the log, so its lines are read through
// LogPath() and not from the path the test began with.
std::string U8(const std::wstring& text) { return test::Utf8(text); }

// Ties the folder given to the builder to the package path it returned, so that both last as long
// as the suite.
struct Package {
  test::ScratchFolder folder;
  std::wstring path;
};
// Set only after the build has succeeded. After a failed build it stays null, and the assertion in
// SetUp then stops each test before it uses the package.
Package* g_package = nullptr;

// The final log name starts with this text, so the name patterns in the tests below repeat it and
// must change with it.
constexpr const char* kLogName = "WfRunDriver";

// Returns the first record of the tag with that name, or null if there is none; the callback
// returns false to end the walk at the match. Any tag other than aseq is read through the a000
// name field, so only these two kinds may be asked for.
Record* NamedRecord(SetupDatabase& db, uint32_t tag, const wchar_t* name) {
  Record* found = nullptr;
  ForEachRecord(db, tag, [&](Record& record) {
    const std::wstring& own = tag == rec::aseq::kTag ? Get(record, rec::aseq::Name) : Get(record, rec::a000::Name);
    if (own == name) found = &record;
    return found == nullptr;
  });
  return found;
}

class RunDriverTest : public test::SetupStateTest {
 protected:
  static void SetUpTestSuite() {
    // The runtime is started just for the build and shut down again before the first test's own
    // SetUp runs.
    ASSERT_EQ(RuntimeInit(), 0);
    auto package = std::make_unique<Package>();
    std::wstring message;
    ASSERT_EQ(test::BuildRunPackage(package->folder, kLogName, builder::testing::SelfPath(), package->path, message),
              0u)
        << U8(message);
    // Ownership passes to the global only here; until then a failed assertion lets the unique_ptr
    // free the package.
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
    InitSetupDataServices();
  }
  void TearDown() override {
    // Hosts are unbound before the setup data is released, the reverse of the order in which Load
    // sets them up.
    UnbindRunHosts();
    UnbindSetupHosts();
    ReleaseSetupData();
    // Read before the base class tears down the state. If the run moved its log, the file is no
    // longer at logPath_ and has to be deleted by its new path.
    std::wstring moved = LogPath();
    test::SetupStateTest::TearDown();
    if (moved != logPath_) DeleteFileChecked(moved);
  }

  // Parses the arguments as the command line, loads the package and binds
  // the hosts as the main window does.
  void Load(std::vector<std::wstring> arguments) {
    // The program name takes the first place, as in a real argument vector, so that the options
    // start at index 1 for the parser.
    arguments.insert(arguments.begin(), L"Setup.exe");
    for (const std::wstring& argument : arguments) S().ArgVector.Add(argument);
    ASSERT_TRUE(ParseCommandLine(arguments.size(), arguments.data()));
    S().SetupDataPath = g_package->path;
    ASSERT_EQ(LoadSetupData(), 0u);
    // The start-up's facts and hosts as the preparation leaves them.
    S().ActiveCpu = 0x100;
    S().SupportedCpus = 0x101;
    BindSetupHosts();
    test::PublishMirroredState(*S().Database, S());
    ASSERT_EQ(BindRunHosts(), 0u);
  }
  // The sequences ran and the installation completed (as a100 and a101 do).
  void Complete() {
    // No sequence really runs here: the phase and the status are just put where a finished
    // installation leaves them, so that a test can go straight to FinishRun.
    SetRunPhase(kPhaseSequences);
    SetInstallStatus(kStatusInstalling);
    SetInstallStatus(kStatusCompleted);
  }
  // 409 VelProductFolder names a folder of this test (created when asked).
  std::wstring UseProductFolder(bool create) {
    std::wstring folder = scratch_ / L"Product";
    // Without create the symbol names a folder that does not exist, which is how the test of the
    // failing database save gets its error.
    if (create) CreateFolderPath(folder, kFolderCreate);
    SetSymbolValue(Db(), 409, TextView(folder));
    return folder;
  }

  // Looks up the current state on every call, because a test may free the state and create a new
  // one; a stored reference would then dangle.
  SetupState& S() const { return *CurrentSetup(); }
  SetupDatabase& Db() const { return *S().Database; }
  std::wstring Symbol(const wchar_t* name) const { return ExpandedSymbol(Db(), TextView(name)); }
  std::string RunLog() const { return test::ReadShared(LogPath()); }

  test::ScratchFolder scratch_;
};

// Load is not called, so the state has no database. Both calls must refuse and leave the phase and
// the exit code as they were.
TEST_F(RunDriverTest, WithoutDatabaseNothingRuns) {
  EXPECT_FALSE(RunSequences());
  EXPECT_FALSE(FinishRun());
  EXPECT_EQ(S().RunPhase, kPhaseStartup);
  EXPECT_EQ(S().ExitCode, 0u);
}

// The product record's two sequence references, pointed at the package's
// records by name (null: no reference).
struct SequenceCase {
  const wchar_t* main;
  const wchar_t* execute;
  uint32_t exitCode;
  const wchar_t* marker;
};

// A failing main sequence does not hold back the execute sequence: rows three to five still show
// "execute ran". A missing main sequence is a failure with code 19, while a missing execute
// sequence is accepted with code 0.
TEST_F(RunDriverTest, BothMainSequencesRunAndFailuresGiveExitCode19) {
  const SequenceCase cases[] = {
      {L"Main", L"Execute", 0, L"main ran, execute ran"},
      {L"Main", nullptr, 0, L"main ran"},
      {nullptr, L"Execute", 19, L"none, execute ran"},
      {L"SetMarker", L"Execute", 19, L"none, execute ran"},  // not a sequence
      {L"Broken", L"Execute", 19, L"none, execute ran"},     // ends with -2
      {L"Main", L"Broken", 19, L"main ran"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(U8(std::wstring(c.main ? c.main : L"-") + L"/" + (c.execute ? c.execute : L"-")));
    // Each case needs a fresh state, since an exit code or Marker value left by the case before
    // would hide its own result. Hosts go first, then the data, then the state.
    UnbindRunHosts();
    ReleaseSetupData();
    FreeSetupState();
    ASSERT_TRUE(InitSetupState());
    InitSetupDataServices();
    Load({L"/q2"});
    // Gives 0 for a null or unknown name. The search goes on from the sequences to the a000
    // records so that "SetMarker" yields a valid id of the wrong kind, which the run must reject.
    auto reference = [&](const wchar_t* name) -> uint64_t {
      if (!name) return 0;
      Record* record = NamedRecord(Db(), rec::aseq::kTag, name);
      if (!record) record = NamedRecord(Db(), rec::a000::kTag, name);
      return record ? record->id : 0;
    };
    Set(*Db().product, rec::inst::MainSequence, reference(c.main));
    Set(*Db().product, rec::inst::ExecuteSequence, reference(c.execute));
    // A depth left over from elsewhere must not count: the runner would
    // refuse a seventeenth level.
    S().SequenceDepth = kSequenceDepthLimit;

    EXPECT_TRUE(RunSequences());
    EXPECT_EQ(S().ExitCode, c.exitCode);
    EXPECT_EQ(Symbol(L"Marker"), c.marker);
    EXPECT_EQ(S().RunPhase, kPhaseSequences);
    EXPECT_EQ(S().SequenceDepth, 0);
  }
  // The log holds the begin lines in the order they were written, so the first two belong to the
  // first case and show that Main starts before Execute.
  std::vector<std::string> begun = AllTraceFields(Log(), "0007002B");
  ASSERT_GE(begun.size(), 2u);
  EXPECT_EQ(begun[0], "Main|1");
  EXPECT_EQ(begun[1], "Execute|1");
}

TEST_F(RunDriverTest, NeverCompletedRunIsRolledBackAndTheLogMoved) {
  // The /b1 option would allow a restart, so finding RebootOption at 0 afterwards shows that the
  // rollback cleared it.
  Load({L"/q2", L"/install", L"/b1"});
  // The sequences succeed, but nothing sets the completed status, and that alone makes FinishRun
  // take the rollback path.
  ASSERT_TRUE(RunSequences());
  ASSERT_TRUE(FinishRun());
  EXPECT_EQ(S().InstallStatus, kStatusFailed);
  EXPECT_EQ(S().ExitCode, 6u);
  EXPECT_EQ(S().RunPhase, kPhaseDone);
  EXPECT_EQ(S().RebootOption, 0) << "a rolled-back run never restarts";
  EXPECT_EQ(SetupRecords().rebootAtExit, 0u);

  // The log moved, whole, into the folder of the temporary log.
  std::wstring path = LogPath();
  // The temporary name must be gone, which tells a move from a copy.
  EXPECT_EQ(GetFileAttributesW(logPath_.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(path.compare(0, test::TempFolder().size(), test::TempFolder()), 0) << U8(path);
  std::string name = U8(path.substr(test::TempFolder().size()));
  EXPECT_TRUE(std::regex_match(name, std::regex("WfRunDriver-20\\d{6}T\\d{6}-Install\\.log"))) << name;
  std::string log = RunLog();
  EXPECT_NE(log.find("\n0007002B|"), std::string::npos) << "lines from before the move";
  EXPECT_EQ(TraceFields(log, "0007200A"), "1|0");
  // The phase goes 0, 1, 3, 4 here and 0, 1, 2, 4 in a completed run, so 3 marks the rollback and
  // 2 the completion.
  EXPECT_EQ(AllTraceFields(log, "00072034"), (std::vector<std::string>{"0|1", "1|3", "3|4"}));
  EXPECT_NE(TraceFields(log, "00072038"), "<none>");
  EXPECT_NE(TraceFields(log, "00072039"), "<none>");
  EXPECT_EQ(TraceFields(log, "0007203A"), "<none>");
  EXPECT_NE(log.find("|Rolling back the installation\n"), std::string::npos) << "the journal was rolled back";
  EXPECT_EQ(Symbol(L"VlsExitCode"), L"6");
  EXPECT_EQ(Symbol(L"VlsStatus"), L"-1");
}

// A run of the same product and mode in the same second finds its log's
// name taken: its own log gets a numbered name of its own instead of staying
// at its temporary name, and the other log is left whole.
TEST_F(RunDriverTest, ALogWhoseNameIsTakenGetsANumberedName) {
  Load({L"/q2", L"/install"});
  const std::wstring taken = FinalLogPath(*S().Database);
  // Four is the length of ".log", so the number goes in front of the extension: Name.log becomes
  // Name-2.log.
  const size_t dot = taken.size() - 4;
  const std::wstring second = taken.substr(0, dot) + L"-2" + taken.substr(dot);
  for (const std::wstring& path : {taken, second}) {
    // CREATE_NEW fails if the file exists, so both files are known to be this test's own and
    // empty. The size check at the end relies on that: a single byte would show that the run wrote
    // into a log of another run.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << U8(path);
    CloseHandle(file);
  }
  EXPECT_EQ(MoveLogToFinalName(*S().Database), 0u);
  const std::wstring moved = LogPath();
  EXPECT_NE(moved, logPath_) << "the log left its temporary name";
  EXPECT_NE(moved, taken);
  EXPECT_NE(moved, second);
  EXPECT_NE(GetFileAttributesW(moved.c_str()), INVALID_FILE_ATTRIBUTES);
  // Within the same second the third name; a second later the new plain one.
  if (FinalLogPath(*S().Database) == taken)
    EXPECT_EQ(moved, taken.substr(0, dot) + L"-3" + taken.substr(dot)) << U8(moved);
  for (const std::wstring& path : {taken, second}) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u) << "the other run's log is left as it was";
    DeleteFileW(path.c_str());
  }
}

TEST_F(RunDriverTest, CancelledRunKeepsExitCode5AndNeverRestarts) {
  // With /q0, /b1 and 507 set to 1 a completed run does restart, as the restart cases below show,
  // so only the cancellation can hold it back here.
  Load({L"/q0", L"/install", L"/b1"});
  SetRunPhase(kPhaseSequences);
  SetInstallStatus(kStatusCancelled);
  SetSymbolValue(Db(), 507, L"1");  // the package asks for a restart
  ASSERT_TRUE(FinishRun());
  EXPECT_EQ(S().InstallStatus, kStatusCancelled);
  EXPECT_EQ(S().ExitCode, 5u);
  EXPECT_EQ(SetupRecords().rebootAtExit, 0u);
  EXPECT_EQ(TraceFields(RunLog(), "00074002"), "<none>");
}

TEST_F(RunDriverTest, CompletedFirstInstallationMovesStoredFilesAndSavesTheDatabase) {
  Load({L"/q2", L"/install"});
  S().FreshPackage = 1;
  std::wstring product = UseProductFolder(true);
  std::wstring work = scratch_ / L"Work";
  CreateFolderPath(work, kFolderCreate);
  // The first stored file was extracted, the second has gone missing.
  std::vector<Record*> stored;
  ForEachRecord(Db(), rec::stof::kTag, [&](Record& record) {
    stored.push_back(&record);
    return true;
  });
  ASSERT_EQ(stored.size(), 2u);
  std::wstring present = work + L"\\" + Get(*stored[0], rec::stof::FileName);
  std::wstring missing = work + L"\\" + Get(*stored[1], rec::stof::FileName);
  scratch_.Write(L"Work\\" + Get(*stored[0], rec::stof::FileName), "stored");
  // The paths are set by hand in place of an extraction. Only the first file was written to disk,
  // so the move of the second must fail.
  Set(*stored[0], rec::stof::ExtractedPath, present);
  Set(*stored[1], rec::stof::ExtractedPath, missing);

  Complete();
  ASSERT_TRUE(FinishRun());
  EXPECT_EQ(S().ExitCode, 0u);
  EXPECT_EQ(S().RunPhase, kPhaseDone);

  // The test creates the product folder but not Cache, so the run has to make that folder itself
  // before it can move the file.
  std::wstring moved = product + L"\\Cache\\" + Get(*stored[0], rec::stof::FileName);
  EXPECT_EQ(Get(*stored[0], rec::stof::ExtractedPath), moved);
  EXPECT_TRUE(FileExists(moved));
  EXPECT_FALSE(FileExists(present));
  EXPECT_EQ(Get(*stored[1], rec::stof::ExtractedPath), missing) << "a failed move leaves the path";

  std::wstring database = product + L"\\Setup.dat";
  DWORD attributes = GetFileAttributesW(database.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  // Masks out other attributes such as the archive bit, so that only the read-only and system bits
  // are required.
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));

  std::string log = RunLog();
  EXPECT_EQ(TraceFields(log, "0007200A"), "1|2");
  EXPECT_EQ(AllTraceFields(log, "00072034"), (std::vector<std::string>{"0|1", "1|2", "2|4"}));
  EXPECT_NE(TraceFields(log, "0007203A"), "<none>");
  EXPECT_NE(TraceFields(log, "0007203B"), "<none>");
  EXPECT_EQ(TraceFields(log, "00072038"), "<none>");
  EXPECT_EQ(TraceFields(log, "00074041"), U8(present + L"|" + moved));
  // The trace holds source, target and error code; 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(TraceFields(log, "0007A046"), U8(missing + L"|" + product + L"\\Cache\\" +
                                              Get(*stored[1], rec::stof::FileName) + L"|2"));
  EXPECT_EQ(TraceFields(log, "00072007"), U8(database));
  EXPECT_NE(log.find("|Finalizing the installation\n"), std::string::npos) << "the journal was committed";
  // The moved file and the folders created for it belong to the installation now.
  std::vector<std::wstring> owned;
  for (Record* tracked : Db().trackedPaths)
    if (TrackStateOf(*tracked) == kTrackOwned) owned.push_back(Get(*tracked, rec::fsta::Path));
  EXPECT_NE(std::find(owned.begin(), owned.end(), moved), owned.end());
  EXPECT_NE(std::find(owned.begin(), owned.end(), product + L"\\Cache"), owned.end());
}

TEST_F(RunDriverTest, DatabaseThatCannotBeSavedGivesExitCode4) {
  Load({L"/q2", L"/install"});
  // The folder is named but not created, so Setup.dat has nowhere to go. The run still reaches its
  // last phase, and the failure shows only in the exit code and the trace.
  std::wstring product = UseProductFolder(false);
  Complete();
  ASSERT_TRUE(FinishRun());
  EXPECT_EQ(S().ExitCode, 4u);
  EXPECT_EQ(S().RunPhase, kPhaseDone);
  // Only the start of the line is compared, which ties the error to the product folder and leaves
  // the rest of the text open.
  EXPECT_EQ(TraceFields(RunLog(), "0007C002").compare(0, U8(product).size(), U8(product)), 0) << RunLog();
}

TEST_F(RunDriverTest, CompletedRemovalDeletesTheCachedDatabaseInsteadOfSaving) {
  Load({L"/q2", L"/remove"});
  std::wstring product = UseProductFolder(true);
  scratch_.Write(L"Product\\Setup.dat", "old database");
  scratch_.Write(L"Product\\Uninstall.dat", "old list");
  // A file that the removal does not know, to show that it deletes its own two files and not the
  // whole folder.
  scratch_.Write(L"Product\\Other.txt", "kept");
  std::wstring database = product + L"\\Setup.dat";
  // Windows refuses to delete a read-only file, so the removal has to clear that attribute first.
  SetFileAttributesW(database.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  Complete();
  ASSERT_TRUE(FinishRun());
  EXPECT_EQ(S().ExitCode, 0u);
  EXPECT_FALSE(FileExists(database));
  EXPECT_FALSE(FileExists(product + L"\\Uninstall.dat"));
  EXPECT_TRUE(FileExists(product + L"\\Other.txt"));
  std::string log = RunLog();
  EXPECT_EQ(TraceFields(log, "00072007"), "<none>") << "nothing is saved after a removal";
  // Everything could be deleted: no cleanup helper is written or started.
  EXPECT_EQ(TraceFields(log, "0007402F"), "<none>");
  EXPECT_EQ(log.find("LaunchFinalCleanup()"), std::string::npos);
  std::string name = U8(LogPath().substr(LogPath().rfind(L'\\') + 1));
  EXPECT_TRUE(std::regex_match(name, std::regex("WfRunDriver-20\\d{6}T\\d{6}-Remove\\.log"))) << name;
}

// A file of the installation that is still held when the removal ends goes
// to the final cleanup helper. This test program's resource container holds
// no helper, so none can be written, and none is started.
TEST_F(RunDriverTest, RemovalRemainsGoToTheCleanupHelper) {
  Load({L"/q2", L"/remove"});
  std::wstring product = UseProductFolder(true);
  std::wstring temp = scratch_ / L"Temp";
  CreateFolderPath(temp, kFolderCreate);
  SetSymbolValue(Db(), 106, TextView(temp));
  scratch_.Write(L"Product\\held.dll", "in use");
  std::wstring held = product + L"\\held.dll";
  // Installed by an earlier run, so the end of this one hands nothing of it
  // to the next restart.
  Record* tracked = TrackPath(Db(), held, 0x100);
  ASSERT_NE(tracked, nullptr);
  SetTrackState(*tracked, kTrackOwned);
  Set(*tracked, rec::fsta::OwnerRun, CurrentRunId() + 1);
  // The handle does not share delete access, so deleting the file fails for as long as it is open.
  // It must therefore stay open until FinishRun has returned.
  HANDLE open = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  Complete();
  ASSERT_TRUE(FinishRun());
  CloseHandle(open);

  std::string log = RunLog();
  EXPECT_EQ(TraceFields(log, "00076003"), U8(held));
  std::string written = TraceFields(log, "0007402F");
  std::string helper = U8(temp + L"\\VelDel.exe|");
  ASSERT_EQ(written.compare(0, helper.size(), helper), 0) << written;
  // The part after the helper's path is the result of writing it; anything but 0 means that it
  // could not be written.
  EXPECT_NE(written.substr(helper.size()), "0");
  EXPECT_FALSE(FileExists(temp + L"\\VelDel.exe"));
  EXPECT_EQ(TraceFields(log, "0007400A"), "<none>");
  EXPECT_EQ(S().ExitCode, 0u) << "the removal itself succeeded";
}

TEST_F(RunDriverTest, ExitCodeAssignedByThePackageDecides) {
  Load({L"/q2", L"/install"});
  UseProductFolder(true);
  Complete();
  // Without this assignment the completed run would end with code 0, so the 3 can only come from
  // the package's symbol.
  SetSymbolValue(Db(), 502, L"3");
  ASSERT_TRUE(FinishRun());
  EXPECT_EQ(S().ExitCode, 3u);
}

TEST_F(RunDriverTest, LogOptionIsExpandedAndCleaned) {
  std::wstring temp = test::TempFolder();
  // The process id keeps test programs that run at the same time from using the same log file.
  std::wstring unique = std::to_wstring(GetCurrentProcessId());
  // A "/" for the last separator, a reference and a character no path may hold.
  std::wstring option = temp.substr(0, temp.size() - 1) + L"/wf run <ProductName>|" + unique + L".log";
  Load({L"/q2", L"/install", L"/log:" + option});
  ASSERT_TRUE(FinishRun());
  // The slash has become a backslash, the reference the product's name and the bar an underscore,
  // while the spaces stay. The run was never completed, so the log option also holds for a
  // rolled-back run.
  std::wstring expected = temp + L"wf run Run Driver Test_" + unique + L".log";
  EXPECT_EQ(LogPath(), expected);
  EXPECT_TRUE(FileExists(expected));
}

constexpr const wchar_t* kFontWatcherClass = L"VelFontWatcher";
int g_fontChanges = 0;

LRESULT CALLBACK FontWatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FONTCHANGE) ++g_fontChanges;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(RunDriverTest, ChangedFontsAreAnnouncedToEveryTopLevelWindow) {
  WNDCLASSW watcher{};
  watcher.lpfnWndProc = FontWatcherProc;
  watcher.hInstance = GetModuleHandleW(nullptr);
  watcher.lpszClassName = kFontWatcherClass;
  RegisterClassW(&watcher);
  // A popup without a parent is a top-level window, which a broadcast reaches; a message-only
  // window would not get it. It need not be visible.
  HWND window = CreateWindowExW(0, kFontWatcherClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  for (uint32_t fontsChanged : {0u, 1u}) {
    g_fontChanges = 0;
    S().FontsChanged = fontsChanged;
    // Only the first pass loads the package. The second finds the database still there after
    // FinishRun and ends the same run once more, now with the flag set.
    if (!S().Database) Load({L"/q2", L"/install"});
    ASSERT_TRUE(FinishRun());
    MSG msg;
    // Pumps for at least 100 ms, 20 rounds of 5 ms, so that a late announcement is still counted.
    // The pass that expects none needs this wait as much as the other.
    for (int i = 0; i < 20; ++i) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(5);
    }
    EXPECT_EQ(g_fontChanges, static_cast<int>(fontsChanged));
  }
  DestroyWindow(window);
  UnregisterClassW(kFontWatcherClass, GetModuleHandleW(nullptr));
}

// Restart decisions through a whole completed run: the package's assignment
// of 507 VlsRebootRequired counts.
struct RestartCase {
  // Holds just the quiet and restart options; the test adds /install itself.
  std::vector<std::wstring> arguments;
  const wchar_t* rebootRequired;
  uint32_t exitCode;
  bool restart;
};

class RunDriverRestartTest : public RunDriverTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RunDriverRestartTest, CompletedRunThatNeedsARestart) {
  const RestartCase& c = GetParam();
  std::vector<std::wstring> arguments = c.arguments;
  arguments.push_back(L"/install");
  Load(arguments);
  UseProductFolder(true);
  Complete();
  // Assigned after the run has completed but before FinishRun, which reads the symbol when it
  // decides on the restart.
  SetSymbolValue(Db(), 507, TextView(c.rebootRequired));
  ASSERT_TRUE(FinishRun());
  EXPECT_EQ(S().ExitCode, c.exitCode);
  EXPECT_EQ(SetupRecords().rebootAtExit != 0, c.restart);
  EXPECT_EQ(TraceFields(RunLog(), "00074002") != "<none>", c.restart);
  // Cleared so that the restart request does not outlive the test.
  SetupRecords().rebootAtExit = 0;
}

// Code 12 reports that a restart is needed, even where /b0 or a quiet level of 1 or 2 stops it.
// The last row needs none, so it ends with 0 although its options would allow a restart.
INSTANTIATE_TEST_SUITE_P(Cases, RunDriverRestartTest,
                         ::testing::Values(RestartCase{{L"/q0", L"/b0"}, L"1", 12, false},
                                           RestartCase{{L"/q0", L"/b1"}, L"1", 12, true},
                                           RestartCase{{L"/q0", L"/b2"}, L"2", 12, true},
                                           RestartCase{{L"/q1", L"/b1"}, L"1", 12, false},
                                           RestartCase{{L"/q2", L"/b2"}, L"2", 12, false},
                                           RestartCase{{L"/q0", L"/b1"}, L"0", 0, false}));

TEST(LogFileNameTest, NameTellsProductTimeAndMode) {
  SYSTEMTIME time{};
  // One-digit values show the padding with zeros: month 3 and day 7 must come out as 0307, and
  // 9:05:04 as 090504.
  time.wYear = 2024, time.wMonth = 3, time.wDay = 7, time.wHour = 9, time.wMinute = 5, time.wSecond = 4;
  struct Case {
    uint32_t mode;
    const wchar_t* expected;
  } cases[] = {
      {1, L"C:\\Logs\\Demo-20240307T090504-Install.log"}, {2, L"C:\\Logs\\Demo-20240307T090504-Remove.log"},
      {3, L"C:\\Logs\\Demo-20240307T090504-Register.log"}, {4, L"C:\\Logs\\Demo-20240307T090504-Repair.log"},
      {5, L"C:\\Logs\\Demo-20240307T090504-Resume.log"},  {0, L"C:\\Logs\\Demo-20240307T090504-Unknown.log"},
      {9, L"C:\\Logs\\Demo-20240307T090504-Unknown.log"},
  };
  // Modes 1 to 5 have names of their own; 0 and 9 lie on either side of that range and must both
  // give Unknown.
  for (const Case& c : cases) EXPECT_EQ(BuildLogFileName(L"C:\\Logs", L"Demo", time, c.mode), c.expected) << c.mode;
}

}  // namespace
}  // namespace vel
