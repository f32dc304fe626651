// Locating and loading the setup data in process: the candidates and their
// kinds, loading from a plain database, a package and a separate archive, the
// password, volume and check-progress callbacks, saving the database, the
// support and stored files, the copy of the setup program and the instance
// mutex.
#include <gtest/gtest.h>

#include <windows.h>
#include <imagehlp.h>

#include <array>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "containers/archive_layout.h"
#include "containers/archive_locate.h"
#include "containers/archive_stub.h"
#include "containers/archive_writer.h"
#include "containers/database_stream.h"
#include "containers/record_types.h"
#include "runtime/format.h"
#include "runtime/random.h"
#include "setup/archive_callbacks.h"
#include "setup/cached_setup.h"
#include "setup/command_line_options.h"
#include "setup/instance_mutex.h"
#include "setup/run_state.h"
#include "setup/setup_data.h"
#include "setup/setup_data_archive.h"
#include "setup/setup_database_file.h"
#include "setup/setup_state.h"
#include "setup/stored_files_extract.h"
#include "setup/support_files.h"
#include "tests/setup/setup_package_support.h"
#include "tests/setup/setup_test_support.h"
#include "variables/symbols.h"

namespace vel {
namespace {

using test::TraceFields;

// Widens nothing, only narrows: trace fields and failure messages are narrow strings, so wide
// paths pass through here before they are compared or streamed.
std::string U8(const std::wstring& text) { return test::Utf8(text); }

// The packages every test reads, built once from this test program as the runtime.
struct Packages {
  // The folders are members so that they live exactly as long as the paths below, which point into
  // them.
  test::ScratchFolder plainFolder, passwordFolder, volumeFolder, other;
  std::wstring plain, password, volumes;
  // Holds the outputs of the volume build in order: index 0 is the same path as volumes, index 1
  // the second volume, index 2 the third.
  std::vector<std::wstring> volumeFiles;
  std::wstring plainDatabase;  // the plain package's Setup.dat
  std::wstring separate;       // an archive file holding that Setup.dat
};
// Set as the last act of building the packages, so null means that a build step failed. SetUp
// checks this before a test touches P().
Packages* g_packages = nullptr;

// Returns the first error met, or 0. The database is the sole entry, and FinishArchiveWriter has
// to come last, after the entry is added.
DWORD WriteSeparateArchive(const std::wstring& database, const std::wstring& path) {
  ArchiveWriterOptions options;
  options.formatTag = kTagZlib;
  // Borrows the caller's string; path outlives the writer, which is local to this call.
  options.path = path.c_str();
  ArchiveWriterPtr writer;
  if (DWORD error = CreateArchiveWriter(options, writer)) return error;
  if (DWORD error = AddArchiveFile(*writer, kEntrySetupDatabase, database.c_str())) return error;
  return FinishArchiveWriter(*writer);
}

// Builds the packages once per suite and gives each test a fresh setup state. GoogleTest runs the
// suite hooks for a derived fixture too, so ArchiveLoadTest and PasswordTest build and delete
// their own set.
class SetupDataTest : public test::SetupStateTest {
 protected:
  static void SetUpTestSuite() {
    // Suite setup runs before the first test's SetUp, so the runtime is started here for the
    // builder and shut down again once the packages exist.
    ASSERT_EQ(RuntimeInit(), 0);
    // A failed ASSERT returns from this function. Holding the set in a unique_ptr until the end
    // frees a half-built one and leaves g_packages null.
    auto packages = std::make_unique<Packages>();
    std::wstring message;
    std::vector<std::wstring> outputs;
    std::wstring self = builder::testing::SelfPath();
    ASSERT_EQ(test::BuildTestPackage(packages->plainFolder, "format = \"lzma2\"\n", self, outputs, message), 0u)
        << U8(message);
    packages->plain = outputs.at(0);
    ASSERT_EQ(test::BuildTestPackage(packages->passwordFolder,
                                     std::string("format = \"zlib\"\npassword = \"") + test::kTestPassword + "\"\n",
                                     self, outputs, message),
              0u)
        << U8(message);
    packages->password = outputs.at(0);
    // The small volume_size is what splits this package into several files; the volume tests have
    // nothing to look for in a single file.
    ASSERT_EQ(test::BuildTestPackage(packages->volumeFolder, "format = \"zlib\"\nlevel = 0\nvolume_size = 4096\n", self,
                                     outputs, message),
              0u)
        << U8(message);
    packages->volumes = outputs.at(0);
    packages->volumeFiles = outputs;
    // Three is the least the volume tests can work with: one reads the second file, another puts
    // the third in its place.
    ASSERT_GE(outputs.size(), 3u);
    // The order matters from here: the database is taken out of the plain package, and the
    // separate archive is then made from that database.
    packages->plainDatabase = packages->other / L"Setup.dat";
    ASSERT_EQ(test::WritePlainDatabase(packages->plain, packages->plainDatabase), 0u);
    packages->separate = packages->other / L"Data.vez";
    ASSERT_EQ(WriteSeparateArchive(packages->plainDatabase, packages->separate), 0u);
    // Hands ownership to the global pointer; TearDownTestSuite deletes it.
    g_packages = packages.release();
    test::DropSuiteLog();
    RuntimeShutdown();
  }
  static void TearDownTestSuite() {
    // Runs after a failed suite setup as well, where the pointer is null and delete does nothing.
    delete g_packages;
    g_packages = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(g_packages, nullptr);
    test::SetupStateTest::SetUp();
    InitSetupDataServices();
    // Starts without hooks; a test that wants a dialog or a progress window installs its own.
    ArchivePrompts() = ArchivePromptHooks{};
    CurrentSetup()->QuietLevel = 2;  // no message box stops a test
  }
  // Works backwards through SetUp: the hooks go first, then the setup data, and the base fixture
  // last, because the data is released while the setup state still exists.
  void TearDown() override {
    ArchivePrompts() = ArchivePromptHooks{};
    ReleaseSetupData();
    test::SetupStateTest::TearDown();
  }

  const Packages& P() const { return *g_packages; }
  // Asks for the current state at each use instead of keeping a pointer, and hands it out writable
  // so that tests can preset fields.
  SetupState& S() const { return *CurrentSetup(); }

  // The candidate travels through SetupDataPath, which LoadSetupData reads and may rewrite. An
  // empty path leaves the choice of candidate to the loader.
  DWORD LoadFrom(const std::wstring& path) {
    S().SetupDataPath = path;
    return LoadSetupData();
  }
  void Parse(std::vector<std::wstring> arguments) {
    // The parser expects the program name in the first place, as in a real argument vector, so a
    // test passes only the options.
    arguments.insert(arguments.begin(), L"Setup.exe");
    // A failure here returns from this helper only; the calling test is marked failed but runs on.
    ASSERT_TRUE(ParseCommandLine(arguments.size(), arguments.data()));
  }
};

// ---- Candidates -----------------------------------------------------------

TEST_F(SetupDataTest, ClassifiesCandidatesByTheirFirstBytes) {
  struct Case {
    std::wstring path;
    SetupFileKind kind;
    DWORD error;
  } cases[] = {
      {P().plainDatabase, SetupFileKind::Database, 0},
      {P().plain, SetupFileKind::Executable, 0},
      {P().separate, SetupFileKind::ArchiveFile, 0},
      {P().volumeFiles[1], SetupFileKind::ArchiveFile, 0},
      {builder::testing::SelfPath(), SetupFileKind::None, ERROR_BAD_FORMAT},
      {P().other / L"missing.dat", SetupFileKind::None, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Starts with a kind that the failing cases do not expect, so they prove that None is written
    // even when an error is returned.
    SetupFileKind kind = SetupFileKind::Database;
    EXPECT_EQ(ClassifySetupFile(c.path.c_str(), kind), c.error) << U8(c.path);
    EXPECT_EQ(kind, c.kind) << U8(c.path);
  }
}

TEST_F(SetupDataTest, PlainDatabaseLoadsWithoutAnyArchive) {
  ASSERT_EQ(LoadFrom(P().plainDatabase), 0u);
  ASSERT_NE(S().Database, nullptr);
  EXPECT_NE(S().Database->product, nullptr);
  // The flag is a property of the database itself, so it also holds for a database that was taken
  // out of its package.
  EXPECT_TRUE(IsFreshPackage(*S().Database));
  EXPECT_EQ(S().SetupDataPath, P().plainDatabase);
  EXPECT_TRUE(S().ArchivePath.empty());
  EXPECT_EQ(S().ExitCode, 0u);
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "00072006"), U8(P().plainDatabase));
  EXPECT_EQ(TraceFields(log, "0007200B"), "<none>") << "no archive was opened";
  // Every variable is traced, a hidden one without its value.
  EXPECT_TRUE(std::regex_search(log, std::regex("\n00070000\\|[^\n]*\\|Greeting\\|Hello\r?\n"))) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("\n00070000\\|[^\n]*\\|Secret\\|\\*HIDDEN\\*\r?\n"))) << log;
  // The search covers the whole log, so the value may not slip out under some other trace code
  // either.
  EXPECT_EQ(log.find("s3cret-value"), std::string::npos);
  // The package identifier comes from the database header.
  EXPECT_EQ(std::memcmp(&S().PackageGuid, S().Database->header.data() + kHeaderPackageCode, 16), 0);
  // A GUID in braces takes 38 characters and a terminator, 39 cells in all, so 40 are enough.
  wchar_t text[40];
  StringFromGUID2(S().PackageGuid, text, 40);
  EXPECT_EQ(U8(text), test::kTestCodes.package);
}

// Names a member of Packages instead of a path. The parameter values are made when the tests are
// registered, before the suite setup has built a package, so the path can be looked up only inside
// the test body.
struct ArchiveCandidate {
  const char* name;
  std::wstring Packages::*path;
};

class ArchiveLoadTest : public SetupDataTest, public ::testing::WithParamInterface<ArchiveCandidate> {};

TEST_P(ArchiveLoadTest, DatabaseComesFromTheArchiveThroughATemporaryFile) {
  const std::wstring& path = P().*(GetParam().path);
  ASSERT_EQ(LoadFrom(path), 0u);
  ASSERT_NE(S().Database, nullptr);
  EXPECT_EQ(S().SetupDataPath, path);
  EXPECT_EQ(S().ArchivePath, path);
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "0007200B"), U8(path));
  // The temporary copy of the database is gone again.
  std::wstring temporary = test::TempFolder() + FormatText(L"%08lX.dat", static_cast<unsigned long>(Runtime()->randomSeedFolded));
  EXPECT_EQ(TraceFields(log, "00074005"), U8(temporary));
  // The trace line above shows that the file name was used; this shows that nothing is left under
  // it.
  EXPECT_EQ(GetFileAttributesW(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The last argument names each instance after its case, so a failure reads Package or
// SeparateArchive instead of an index.
INSTANTIATE_TEST_SUITE_P(Candidates, ArchiveLoadTest,
                         ::testing::Values(ArchiveCandidate{"Package", &Packages::plain},
                                           ArchiveCandidate{"SeparateArchive", &Packages::separate}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDataTest, ProgramWithoutArchiveLooksForSetupDatBesideIt) {
  // With an empty path the loader falls back on the running program. This test program carries no
  // archive, so the next candidate is Setup.dat in its folder.
  EXPECT_EQ(LoadFrom(L""), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::wstring expected = builder::testing::SelfPath();
  // Keeps the backslash: in C:\t\a.exe the last one is at index 4, and five characters, C:\t\,
  // remain.
  expected.resize(expected.rfind(L'\\') + 1);
  expected += L"Setup.dat";
  std::string log = Log();
  // The 2 is ERROR_FILE_NOT_FOUND, the same number as in the message text checked next.
  EXPECT_EQ(TraceFields(log, "0007C001"), U8(expected) + "|2");
  EXPECT_NE(TraceFields(log, "0007200C").find("Error 2 while loading archive:"), std::string::npos) << log;
  EXPECT_EQ(S().ExitCode, 3u);
  EXPECT_EQ(S().Database, nullptr);
}

TEST_F(SetupDataTest, UnusableDatabasesEndTheLoadWithExitCode3) {
  // One without a product record, one cut short.
  DatabasePtr db;
  // Works on a database loaded for this test and saves it under another name, so the shared
  // Setup.dat stays whole for the tests that follow.
  ASSERT_EQ(LoadDatabaseFile(P().plainDatabase.c_str(), db), 0u);
  ASSERT_EQ(RemoveRecord(*db, db->product), 0u);
  test::ScratchFolder folder;
  std::wstring noProduct = folder / L"NoProduct.dat";
  ASSERT_EQ(SaveSetupDatabase(noProduct.c_str(), *db), 0u);
  std::wstring cut = folder / L"Cut.dat";
  // Keeps the first 300 bytes, so the start of the file is genuine and the load fails on running
  // out of data.
  ASSERT_TRUE(test::WriteBytes(cut, test::ReadAll(P().plainDatabase).substr(0, 300)));

  struct Case {
    std::wstring path;
    DWORD error;
  } cases[] = {{noProduct, ERROR_INVALID_DATA}, {cut, ERROR_HANDLE_EOF}};
  for (const Case& c : cases) {
    EXPECT_EQ(LoadFrom(c.path), c.error) << U8(c.path);
    // A failed load must leave no database behind, neither a partial one nor one from the round
    // before.
    EXPECT_EQ(S().Database, nullptr);
    EXPECT_EQ(S().ExitCode, 3u);
    EXPECT_NE(TraceFields(Log(), "0007C001"), "<none>");
  }
}

// ---- Password -------------------------------------------------------------

struct DialogScript {
  std::vector<std::string> answers;  // "<cancel>" presses Cancel
  std::vector<uint32_t> attempts;
  bool masked = false;
};
DialogScript* g_dialog = nullptr;

// Stands in for the password dialog. It has no context argument, so it finds its script through
// g_dialog, which must be set before a load. Returning false means Cancel.
bool ScriptedPasswordDialog(uint32_t attempt, bool masked, std::array<char, kPasswordCells>& password) {
  g_dialog->attempts.push_back(attempt);
  g_dialog->masked = masked;
  // Running out of answers counts as Cancel, so one attempt too many ends the load instead of
  // going on without end.
  if (g_dialog->attempts.size() > g_dialog->answers.size()) return false;
  const std::string& answer = g_dialog->answers[g_dialog->attempts.size() - 1];
  if (answer == "<cancel>") return false;
  std::memset(password.data(), 'X', password.size());  // the callback must stop at the terminator
  // The extra byte copies the terminator: "bad" leaves b, a, d, a zero and then X up to the end.
  // An answer must therefore be shorter than kPasswordCells.
  std::memcpy(password.data(), answer.c_str(), answer.size() + 1);
  return true;
}

// One way for a password to arrive, with the expected result. The last field lists the attempt
// numbers the dialog must be called with, in order; an empty list means that it must stay closed.
struct PasswordCase {
  const char* name;
  uint32_t quiet;
  const char* slashP;  // null: no /p
  bool dialog;
  std::vector<std::string> answers;
  DWORD error;
  uint32_t exitCode;
  std::vector<uint32_t> attempts;
};

class PasswordTest : public SetupDataTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTest, PasswordComesFromTheCommandLineThenTheDialog) {
  const PasswordCase& c = GetParam();
  DialogScript script;
  script.answers = c.answers;
  // Points at a local variable, so it is cleared again below before the script goes out of scope.
  g_dialog = &script;
  if (c.dialog) ArchivePrompts().passwordDialog = ScriptedPasswordDialog;
  // Widens the password character by character, which is exact for ASCII text.
  if (c.slashP) Parse({std::wstring(L"/p:") + std::wstring(c.slashP, c.slashP + strlen(c.slashP))});
  // Comes after the parser and replaces the level that the fixture set, so the case alone decides
  // whether a dialog is allowed.
  S().QuietLevel = c.quiet;
  EXPECT_EQ(LoadFrom(P().password), c.error);
  EXPECT_EQ(S().ExitCode, c.exitCode);
  EXPECT_EQ(script.attempts, c.attempts);
  if (!script.attempts.empty()) EXPECT_TRUE(script.masked) << "the project masks the password by default";
  g_dialog = nullptr;
  // A typed password is kept, scrambled, for the rest of the run.
  std::array<uint8_t, 64> copy = S().PasswordBuffer;
  UnscrambleBuffer(copy.data(), copy.size());
  std::string held(reinterpret_cast<const char*>(copy.data()));
  if (c.error == 0) {
    EXPECT_EQ(held, test::kTestPassword);
    EXPECT_NE(std::memcmp(S().PasswordBuffer.data(), test::kTestPassword, strlen(test::kTestPassword)), 0);
  }
  // Holds for failed cases too: neither the command line nor a dialog answer may show the password
  // in the log.
  EXPECT_EQ(Log().find(test::kTestPassword), std::string::npos);
}

// Attempt numbers start at 0 and a /p password uses up the first. With "wrong" on the command line
// the dialog is therefore asked at attempts 1 and 2; without /p it is asked at 0. At quiet level 2
// it stays closed although it is installed, and the exit code is 15. An empty entry ends like
// Cancel, with 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordTest,
    ::testing::Values(
        PasswordCase{"SilentWithout", 2, nullptr, true, {}, ERROR_FILE_ENCRYPTED, 15, {}},
        PasswordCase{"SilentWrong", 2, "wrong", true, {}, ERROR_FILE_ENCRYPTED, 15, {}},
        PasswordCase{"SilentRight", 2, test::kTestPassword, true, {}, 0, 0, {}},
        PasswordCase{"NoDialogAnswersCancelled", 1, "wrong", false, {}, ERROR_INVALID_PASSWORD, 3, {}},
        PasswordCase{"WrongSlashPThenTheDialogTwice", 1, "wrong", true, {"bad", test::kTestPassword}, 0, 0, {1, 2}},
        PasswordCase{"DialogFromTheFirstAttempt", 1, nullptr, true, {test::kTestPassword}, 0, 0, {0}},
        PasswordCase{"DialogCancelled", 1, nullptr, true, {"<cancel>"}, ERROR_INVALID_PASSWORD, 3, {0}},
        PasswordCase{"EmptyEntry", 1, nullptr, true, {""}, ERROR_INVALID_PASSWORD, 3, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDataTest, PasswordLongerThanTheKeyIsNotHandedOut) {
  ArchiveReader reader;
  Parse({L"/p:abcdefgh"});
  uint8_t key[8] = {};
  // On entry length is the room in the key buffer. Eight characters do not fit into four, and the
  // callback reports an error instead of a shortened password.
  uint32_t length = 4;
  EXPECT_EQ(PasswordCallback(reader, 0, key, length), static_cast<DWORD>(ERROR_FILE_ENCRYPTED));
  // Exactly eight fit, because no terminator is written. On return length is the number of
  // characters, which is why the string below is built with it.
  length = 8;
  ASSERT_EQ(PasswordCallback(reader, 0, key, length), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), length), "abcdefgh");
}

// ---- Volumes --------------------------------------------------------------

TEST_F(SetupDataTest, VolumeNamesFollowTheFirstVolume) {
  struct Case {
    const wchar_t* base;
    uint32_t volume;
    const wchar_t* path;
  } cases[] = {
      {L"C:\\media\\Setup.exe", 0, L"C:\\media\\Setup.exe"},
      {L"C:\\media\\Setup.exe", 1, L"C:\\media\\Disk0002.vez"},
      {L"C:\\media\\Disk0002.vez", 2, L"C:\\media\\Disk0003.vez"},
      {L"D:\\Disk0009.vez", 9999, L"D:\\Disk10000.vez"},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumePathFor(c.base, c.volume), c.path) << U8(c.base) << " " << c.volume;
}

TEST_F(SetupDataTest, LaterVolumesAreFoundBesideTheFirst) {
  ASSERT_EQ(LoadFrom(P().volumes), 0u);
  std::string log = Log();
  // The number after the path is the volume index, so the second file is reported as 1.
  EXPECT_EQ(TraceFields(log, "00072058"), U8(P().volumeFiles[1]) + "|1") << log;
  // Stays on the first volume although later ones were opened, since their names are derived from
  // it.
  EXPECT_EQ(S().ArchivePath, P().volumes);
}

TEST_F(SetupDataTest, QuietRunGivesUpOnAMissingOrWrongVolume) {
  // A copy of the set whose second volume is missing, and one whose second
  // volume is the third.
  struct Case {
    const char* name;
    int replacement;  // index of the file that stands in for Disk0002.vez; -1 none
    DWORD error;
  } cases[] = {{"missing", -1, ERROR_FILE_NOT_FOUND}, {"wrong", 2, ERROR_INVALID_INDEX}};
  for (const Case& c : cases) {
    test::ScratchFolder folder;
    std::wstring first = folder / L"Setup.exe";
    ASSERT_TRUE(CopyFileW(P().volumes.c_str(), first.c_str(), FALSE));
    // Index 2 becomes Disk0003.vez and so on. Index 1 is left out, so there is no Disk0002.vez
    // unless the case puts another file there.
    for (size_t i = 2; i < P().volumeFiles.size(); ++i)
      ASSERT_TRUE(CopyFileW(P().volumeFiles[i].c_str(), (folder / FormatText(L"Disk%04u.vez", unsigned(i + 1))).c_str(), FALSE));
    // In the second case the third volume is present twice, once under its own name and once as
    // Disk0002.vez. It can be opened, but it is not the volume asked for.
    if (c.replacement >= 0)
      ASSERT_TRUE(CopyFileW(P().volumeFiles[c.replacement].c_str(), (folder / L"Disk0002.vez").c_str(), FALSE));
    S().QuietLevel = 1;
    // Both rounds share one setup state; without the reset the second could pass on the exit code
    // of the first.
    S().ExitCode = 0;
    EXPECT_EQ(LoadFrom(first), c.error) << c.name;
    EXPECT_EQ(S().ExitCode, 3u) << c.name;
    std::string log = Log();
    // Only the volume's path and the error number are matched, so whatever else the line holds is
    // left open.
    std::string expected = U8(folder / L"Disk0002.vez") + "|" + std::to_string(c.error);
    EXPECT_NE(log.find("\n0007C022|"), std::string::npos) << c.name;
    EXPECT_NE(log.find(expected), std::string::npos) << c.name << "\n" << log;
  }
}

// Calls the callback directly with a reader that was never opened and no ArchivePath, so there is
// no first volume to derive a name from.
TEST_F(SetupDataTest, VolumeCallbackWithoutAnArchivePathNeedsTheUser) {
  ArchiveReader reader;
  wchar_t path[kVolumePathCells] = {};
  S().QuietLevel = 1;
  // The last argument points at the final cell of the buffer, not one past it.
  EXPECT_FALSE(VolumeCallback(reader, 0, 0, path, path + kVolumePathCells - 1));
  EXPECT_FALSE(VolumeCallback(reader, 1, ERROR_CANCELLED, path, path + kVolumePathCells - 1));
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "0007C021"), "");  // "archive not available" has no arguments
  EXPECT_EQ(TraceFields(log, "00072058"), "<none>");
}

// ---- Integrity check progress ----------------------------------------------

struct ProgressWindowLog {
  uint64_t total = 0;
  uint64_t done = 0;
  int opened = 0;
  int closed = 0;
  bool cancel = false;
  HWND window = nullptr;
};
// The window procedure uses this without a check, so it must be set before a load and stay valid
// until the window is closed.
ProgressWindowLog* g_progress = nullptr;

// Plays the progress window's side of the exchange. The two byte counts arrive as pointers in
// lParam, so they are read at once and the pointer is not kept. The total is set once, while done
// adds up the steps.
LRESULT CALLBACK FakeProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case 0x83EB: g_progress->total = *reinterpret_cast<const uint64_t*>(lParam); return 0;
    case 0x83EC: g_progress->done += *reinterpret_cast<const uint64_t*>(lParam); return 0;
    // The answer is how the window asks for a stop: nonzero makes the check end with
    // ERROR_CANCELLED.
    case 0x83EA: return g_progress->cancel ? 1 : 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND OpenFakeProgress(HWND, const wchar_t* text) {
  // Registers the class on the first call only. The test opens several windows in one process, and
  // registering the same name again would fail.
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FakeProgressProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelTestProgress";
    return RegisterClassW(&wc);
  }();
  (void)atom;
  ++g_progress->opened;
  EXPECT_EQ(std::wstring(text), L"Please wait while the integrity of the archive is verified");
  // Created without WS_VISIBLE, so nothing appears on the screen, yet the window still receives
  // messages.
  g_progress->window = CreateWindowW(L"VelTestProgress", text, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  return g_progress->window;
}

void CloseFakeProgress(HWND window) {
  ++g_progress->closed;
  // Windows lets only the thread that created a window destroy it, so the closing hook must run on
  // the thread that opened it.
  DestroyWindow(window);
}

// Of the values tried, 0 turns the check off and 2 covers every volume; -1, 1 and 3 share the
// writable volumes setting.
TEST_F(SetupDataTest, ArchiveCheckSelectsTheVerification) {
  struct Case {
    int32_t check;
    uint32_t flags;
  } cases[] = {{-1, kVerifyWritableVolumes}, {0, 0}, {1, kVerifyWritableVolumes}, {2, kVerifyEveryVolume},
               {3, kVerifyWritableVolumes}};
  for (const Case& c : cases) EXPECT_EQ(VerifyFlagsForArchiveCheck(c.check), c.flags) << c.check;
}

TEST_F(SetupDataTest, IntegrityCheckShowsItsProgressAndCanBeCancelled) {
  uint64_t volumeSize = 0;
  {
    ArchiveKind kind;
    uint64_t offset = 0;
    ASSERT_EQ(LocateArchive(P().plain.c_str(), kind, offset), 0u);
    std::string bytes = test::ReadAll(P().plain);
    // Reads the volume size from the archive header inside the package, 32 bytes after the place
    // where the archive starts. It is copied because that place need not be aligned for a 64-bit
    // read.
    std::memcpy(&volumeSize, bytes.data() + offset + 32, 8);
  }
  struct Case {
    const char* name;
    int32_t check;
    bool cancel;
    int opened;
    DWORD error;
    uint32_t exitCode;
  } cases[] = {
      {"every volume", 2, false, 1, 0, 0},
      {"writable volumes", -1, false, 1, 0, 0},
      {"none", 0, false, 0, 0, 0},
      {"cancelled", 2, true, 1, ERROR_CANCELLED, 5},
  };
  for (const Case& c : cases) {
    ProgressWindowLog progress;
    progress.cancel = c.cancel;
    g_progress = &progress;
    ArchivePrompts().openProgressWindow = OpenFakeProgress;
    ArchivePrompts().closeProgressWindow = CloseFakeProgress;
    // Drops the database and archive of the previous round, so that each case loads, and therefore
    // checks, from the beginning.
    ReleaseSetupData();
    InitSetupDataServices();
    S().ArchiveCheck = c.check;
    S().ExitCode = 0;
    EXPECT_EQ(LoadFrom(P().plain), c.error) << c.name;
    EXPECT_EQ(S().ExitCode, c.exitCode) << c.name;
    EXPECT_EQ(progress.opened, c.opened) << c.name;
    // Expects as many closings as openings, so a cancelled check has to close its window as well.
    EXPECT_EQ(progress.closed, c.opened) << c.name;
    if (c.opened) {
      EXPECT_FALSE(IsWindow(progress.window)) << c.name;
      EXPECT_EQ(progress.total, volumeSize) << c.name;
      // The total is the whole volume but the steps leave out its header, so done ends
      // kVolumeHeaderSize below the total. A cancelled check stops on the way, so its sum is not
      // compared.
      if (!c.cancel) EXPECT_EQ(progress.done, volumeSize - kVolumeHeaderSize) << c.name;
    }
    g_progress = nullptr;
  }
}

// ---- Saving ---------------------------------------------------------------

TEST_F(SetupDataTest, SavedDatabaseIsReadOnlyAndCanBeReplaced) {
  ASSERT_EQ(LoadFrom(P().plainDatabase), 0u);
  test::ScratchFolder folder;
  std::wstring path = folder / L"Setup.dat";
  // The second round writes over a file that is already read-only, which an ordinary open for
  // writing would refuse.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(SaveSetupDatabase(path.c_str(), *S().Database), 0u) << round;
    const DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & marks, marks);
  }
  EXPECT_EQ(TraceFields(Log(), "00072007"), U8(path));
  DatabasePtr back;
  ASSERT_EQ(LoadDatabaseFile(path.c_str(), back), 0u);
  EXPECT_EQ(back->recordCount, S().Database->recordCount);
  // Checked before the failing save, so that the 4 found further down must come from that save.
  EXPECT_EQ(S().ExitCode, 0u);

  // The parent folder does not exist, which gives error 3 instead of 2. A failed save sets exit
  // code 4, where a failed load sets 3.
  std::wstring missing = folder / L"no such folder\\Setup.dat";
  EXPECT_EQ(SaveSetupDatabase(missing.c_str(), *S().Database), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "0007C002"), U8(missing) + "|3");
  EXPECT_NE(TraceFields(log, "0007200C").find("Error 3 while saving archive:"), std::string::npos) << log;
  EXPECT_EQ(S().ExitCode, 4u);
}

// ---- Support files and stored files -----------------------------------------

TEST_F(SetupDataTest, FreshPackageExtractsSupportAndStoredFilesInArchiveOrder) {
  ASSERT_EQ(LoadFrom(P().plain), 0u);
  SetupDatabase& db = *S().Database;
  test::ScratchFolder work;
  // The scratch path ends in a backslash; the symbol gets the folder without it, C:\T instead of
  // C:\T\.
  std::wstring folder = work.path().substr(0, work.path().size() - 1);
  ASSERT_EQ(SetSymbolValue(db, 413, TextView(folder)), kSymbolChanged);
  S().FreshPackage = 1;
  // Runs before ExtractStoredFiles because the files are taken in the order in which the archive
  // holds them.
  ExtractSupportFiles(db);
  EXPECT_EQ(test::ReadAll(work / L"Readme.txt"), test::TestReadme());
  EXPECT_NE(GetFileAttributesW((work / L"Setup.ico").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(ExtractStoredFiles(db), 0u);
  EXPECT_EQ(test::ReadAll(work / L"first.bin"), test::StoredFileBytes(1));
  EXPECT_EQ(test::ReadAll(work / L"renamed.bin"), test::StoredFileBytes(2));
  int stored = 0;
  ForEachRecord(db, rec::stof::kTag, [&](Record& r) {
    EXPECT_EQ(Get(r, rec::stof::ExtractedPath), work / Get(r, rec::stof::FileName));
    ++stored;
    // Returning true carries on to the next record; the count checked below needs both of them.
    return true;
  });
  // Without this count the path comparison would also pass if no record had been visited.
  EXPECT_EQ(stored, 2);
  // The support files are recorded as pending copies into the product cache
  // folder; the stored files stay where they are.
  std::vector<std::pair<std::wstring, std::wstring>> pending;
  for (Record* tracked : db.trackedPaths) {
    EXPECT_EQ(Get(*tracked, rec::fsta::TrackState), 1);
    pending.emplace_back(Get(*tracked, rec::fsta::Path), Get(*tracked, rec::fsta::TargetPath));
  }
  std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {work / L"Setup.ico", L"<VelProductFolder>\\Setup.ico"}, {work / L"Readme.txt", L"<VelProductFolder>\\Readme.txt"}};
  // Compares the order as well as the content, and an extra entry for a stored file would make it
  // fail.
  EXPECT_EQ(pending, expected);
  EXPECT_EQ(TraceFields(Log(), "0007C03C"), "<none>");
}

TEST_F(SetupDataTest, StoredFilesBeyondTheArchiveEndTheExtraction) {
  ASSERT_EQ(LoadFrom(P().plain), 0u);
  SetupDatabase& db = *S().Database;
  test::ScratchFolder work;
  ASSERT_EQ(SetSymbolValue(db, 413, TextView(work.path())), kSymbolChanged);
  S().FreshPackage = 1;
  ExtractSupportFiles(db);
  // Two stored files, then the product's file (no stored file), then the end.
  SetHeaderU32(db, kHeaderStoredFileCount, 5);
  EXPECT_EQ(ExtractStoredFiles(db), static_cast<DWORD>(ERROR_HANDLE_EOF));
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "00070038"), "2");
  // The 38 is ERROR_HANDLE_EOF, the error that is also returned.
  EXPECT_EQ(TraceFields(log, "0007C03B"), "3|38");
}

TEST_F(SetupDataTest, InstalledCopyFindsSupportFilesInTheProductFolder) {
  ASSERT_EQ(LoadFrom(P().plainDatabase), 0u);
  SetupDatabase& db = *S().Database;
  test::ScratchFolder product;
  ASSERT_TRUE(test::WriteBytes(product / L"Readme.txt", "kept"));
  std::wstring folder = product.path().substr(0, product.path().size() - 1);
  // A bar cannot occur in a Windows file name. It is turned into an underscore, so the search goes
  // to a folder that does not exist.
  ASSERT_EQ(SetSymbolValue(db, 409, TextView(folder + L"|")), kSymbolChanged);
  // Selects the installed case: the files are looked up in the product folder, and the plain
  // database loaded here has no archive to take them from.
  S().FreshPackage = 0;
  ExtractSupportFiles(db);
  std::string log = Log();
  // The folder is cleaned of characters that paths cannot hold.
  EXPECT_EQ(TraceFields(log, "00072062"), U8(folder + L"_\\Setup.ico"));
  // The 3 is ERROR_PATH_NOT_FOUND, because the folder itself is missing. With the right folder
  // below, the absent icon gives ERROR_FILE_NOT_FOUND instead.
  EXPECT_EQ(TraceFields(log, "0007C03C"), U8(folder + L"_\\Setup.ico") + "|3");

  ASSERT_EQ(SetSymbolValue(db, 409, TextView(folder)), kSymbolChanged);
  std::wstring path;
  EXPECT_EQ(LocateSupportFile(db, kEntryReadme, L"Readme.txt", path), 0u);
  EXPECT_EQ(path, product / L"Readme.txt");
  EXPECT_EQ(LocateSupportFile(db, kEntrySetupIcon, L"Setup.ico", path), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// ---- The cached setup program ---------------------------------------------

std::string DosHeader(const std::wstring& path) { return test::ReadAll(path).substr(0, 64); }
// Only a view of the string's bytes, valid while the string lives and is not changed.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST_F(SetupDataTest, CachedCopyIsTheProgramAsItWasBeforeTheArchive) {
  test::ScratchFolder folder;
  std::wstring target = folder / L"SetupExe.$$$";
  std::string package = test::ReadAll(P().plain);
  ArchiveLocator locator;
  ASSERT_TRUE(AcceptLocator(Bytes(package), package.size(), locator));
  ASSERT_EQ(CopySetupStub(Bytes(package), P().plain.c_str(), target), 0u);

  std::string copy = test::ReadAll(target);
  // The copy ends exactly where the archive begins.
  ASSERT_EQ(copy.size(), locator.archiveOffset);
  PeSavedFields fields;
  ASSERT_EQ(FindPeSavedFields(Bytes(copy), copy.size(), fields), 0u);
  uint32_t checkSum, certificate[2];
  std::memcpy(&checkSum, copy.data() + fields.checkSum, 4);
  // A PE security directory entry is two 32-bit values, the offset and the size of the
  // certificate, hence 8 bytes.
  std::memcpy(certificate, copy.data() + fields.securityDirectory, 8);
  EXPECT_EQ(checkSum, locator.savedCheckSum);
  EXPECT_EQ(certificate[0], locator.certificateOffset);
  EXPECT_EQ(certificate[1], locator.certificateSize);
  // The locator must be blank in the copy, as the program has no archive any more. The comparison
  // also fixes the range at 24 bytes.
  EXPECT_EQ(copy.substr(kLocatorStart, kLocatorEnd - kLocatorStart), std::string(24, '\0'));
  // Every other byte is the package's, and the restored checksum is right.
  for (size_t i = 0; i < copy.size(); ++i) {
    // Exempts the three places the copy rewrites: the locator, the 4 bytes of checksum and the 8
    // of the certificate entry. Their content was checked above.
    bool restored = (i >= kLocatorStart && i < kLocatorEnd) || (i >= fields.checkSum && i < fields.checkSum + 4) ||
                    (i >= fields.securityDirectory && i < fields.securityDirectory + 8);
    if (!restored && copy[i] != package[i]) {
      ADD_FAILURE() << "byte " << i << " differs";
      // One difference is enough; a shifted copy would otherwise report nearly every byte.
      break;
    }
  }
  DWORD headerSum = 0, computed = 0;
  ASSERT_EQ(MapFileAndCheckSumW(target.c_str(), &headerSum, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
  EXPECT_EQ(headerSum, computed);
}

TEST_F(SetupDataTest, CachedCopyRefusesWhatIsNoSetupPackage) {
  test::ScratchFolder folder;
  std::wstring target = folder / L"SetupExe.$$$";
  std::string header = DosHeader(P().plain);
  ArchiveLocator locator;
  ASSERT_TRUE(AcceptLocator(Bytes(header), header.size(), locator));

  std::string badChecksum = header;
  // Flips one bit and leaves the stored checksum as it was, so the two no longer agree.
  badChecksum[44] ^= 1;
  std::string shortStub = header;
  uint32_t small = 20000;
  std::memcpy(&shortStub[52], &small, 4);
  // Computed after the size has been changed and then stored, so the checksum is valid and the
  // refusal has to come from the size: 20000 is below 65536.
  uint32_t sum = LocatorChecksum(Bytes(shortStub));
  std::memcpy(&shortStub[56], &sum, 4);
  std::wstring truncated = folder / L"Truncated.exe";
  // One byte short of the archive's start, the smallest shortage there is.
  ASSERT_TRUE(test::WriteBytes(truncated, test::ReadAll(P().plain).substr(0, locator.archiveOffset - 1)));

  struct Case {
    const char* name;
    std::string header;
    std::wstring file;
    DWORD error;
  } cases[] = {
      {"no locator", DosHeader(builder::testing::SelfPath()), builder::testing::SelfPath(), ERROR_BAD_FORMAT},
      {"wrong checksum", badChecksum, P().plain, ERROR_CRC},
      {"stub below 64 KiB", shortStub, P().plain, ERROR_BAD_FORMAT},
      {"file shorter than the stub", header, truncated, ERROR_INCORRECT_SIZE},
  };
  // Header and file are separate arguments, which allows a changed header to be paired with an
  // intact package.
  for (const Case& c : cases) EXPECT_EQ(CopySetupStub(Bytes(c.header), c.file.c_str(), target), c.error) << c.name;
}

// ---- The instance mutex ----------------------------------------------------

TEST_F(SetupDataTest, InstanceMutexIsTakenOnceAndRefusesASecondInstance) {
  // The process id keeps test programs that run at the same time from meeting in one mutex name.
  std::wstring name = L"VelTestInstance" + std::to_wstring(GetCurrentProcessId());
  EXPECT_EQ(AcquireInstanceMutex(L""), 0u);
  EXPECT_EQ(S().InstanceMutex, nullptr);

  // This handle plays the first instance; the call below is then the second.
  HANDLE other = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(AcquireInstanceMutex(name.c_str()), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "00070017"), U8(name) + "|183");
  EXPECT_NE(TraceFields(log, "0007200C").find("The product installer is already running"), std::string::npos);
  // The refused call still leaves a handle in the state. The mutex exists until its last handle is
  // closed, so both must go before the name can be taken afresh.
  CloseHandle(S().InstanceMutex);
  S().InstanceMutex = nullptr;
  CloseHandle(other);

  EXPECT_EQ(AcquireInstanceMutex(name.c_str()), 0u);
  ASSERT_NE(S().InstanceMutex, nullptr);
  // Creating a mutex that exists succeeds and reports the fact only through the last error, which
  // has to be read before any other call.
  HANDLE probe = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(probe);
  // Only the first name counts.
  EXPECT_EQ(AcquireInstanceMutex(L"VelTestAnotherName"), 0u);
  HANDLE another = CreateMutexW(nullptr, FALSE, L"VelTestAnotherName");
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(another);
}

}  // namespace
}  // namespace vel
