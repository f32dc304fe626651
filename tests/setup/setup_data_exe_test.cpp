// Setup.exe with its setup data, end to end: packages built from the real
// runtime by the package builder, run as a script would run them, judged by
// the exit code, the trace log and the files the run leaves.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "containers/archive_locate.h"
#include "runtime/folder_ops.h"
#include "runtime/format.h"
#include "runtime/runtime_context.h"
#include "setup/cached_setup.h"
#include "tests/setup/setup_log_finder.h"
#include "tests/setup/setup_package_support.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/ui_driver.h"

namespace vel {
namespace {

using test::TraceFields;

std::string U8(const std::wstring& text) { return test::Utf8(text); }

const std::wstring& RuntimePath() {
  static const std::wstring path = test::HostPathToWindows(VEL_SETUP_EXE);
  return path;
}

struct Packages {
  test::ScratchFolder plainFolder, passwordFolder, volumeFolder, data;
  std::wstring plain, password;
  std::vector<std::wstring> volumes;  // the setup program first
  std::wstring freshDatabase, installedDatabase;
};
Packages* g_packages = nullptr;

struct SetupRun {
  DWORD exitCode = 0xDEAD;
  std::wstring logPath;
  std::string log;
};

// The final name of a run's log (a run that gets to its sequences moves the
// log there), beside the temporary logs.
std::wstring FinalLogFor(const std::wstring& marker) {
  return test::TempFolder() + L"vel_setup_data_" + marker.substr(marker.find(L'=') + 1) + L".log";
}

std::unique_ptr<test::ChildProcess> Start(const std::wstring& program, const std::wstring& arguments,
                                          std::wstring& marker) {
  marker = test::UniqueMarker();
  auto child = std::make_unique<test::ChildProcess>();
  EXPECT_TRUE(child->Start(program, arguments + L" \"/log:" + FinalLogFor(marker) + L"\" " + marker));
  return child;
}

// The log of the run: under its final name, or still under its temporary one.
std::wstring FindLog(const std::wstring& marker) {
  std::wstring final = FinalLogFor(marker);
  return GetFileAttributesW(final.c_str()) != INVALID_FILE_ATTRIBUTES ? final : test::FindSetupLog(marker);
}

SetupRun Finish(test::ChildProcess& child, const std::wstring& marker) {
  SetupRun run;
  if (!child.Wait(60000, &run.exitCode)) ADD_FAILURE() << "Setup.exe did not end";
  run.logPath = FindLog(marker);
  run.log = test::ReadShared(run.logPath);
  return run;
}

SetupRun RunSetup(const std::wstring& program, const std::wstring& arguments) {
  std::wstring marker;
  auto child = Start(program, arguments, marker);
  return Finish(*child, marker);
}

// The run's working folder (the temporary folder and its session id), which
// nothing removes yet; and its log.
void CleanUp(const SetupRun& run) {
  std::smatch match;
  if (std::regex_search(run.log, match, std::regex("\n00070005\\|[^|]*\\|[^|]*\\|SessionID\\|\\|([0-9A-F]{8})")))
    RemoveFolder(test::TempFolder() + std::wstring(match[1].first, match[1].second),
                 kRemoveFolderFiles | kRemoveFolderSubfolders);
  if (!run.logPath.empty()) DeleteFileW(run.logPath.c_str());
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

class SetupDataExeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RuntimeInit(), 0);
    auto p = std::make_unique<Packages>();
    std::vector<std::wstring> outputs;
    std::wstring message;
    ASSERT_EQ(test::BuildTestPackage(p->plainFolder, "format = \"lzma2\"\n", RuntimePath(), outputs, message), 0u)
        << U8(message);
    p->plain = outputs.at(0);
    ASSERT_EQ(test::BuildTestPackage(p->passwordFolder,
                                     std::string("format = \"lzma\"\npassword = \"") + test::kTestPassword + "\"\n",
                                     RuntimePath(), outputs, message),
              0u)
        << U8(message);
    p->password = outputs.at(0);
    // The first stored file is large and incompressible: the database and the
    // support files stay in the setup program's own volume, the stored files
    // run on into the next ones.
    ASSERT_EQ(test::BuildTestPackage(p->volumeFolder, "format = \"lzma2\"\nvolume_size = 65536\n", RuntimePath(),
                                     p->volumes, message, test::kTestCodes, 200000),
              0u)
        << U8(message);
    ASSERT_GE(p->volumes.size(), 4u);
    p->freshDatabase = p->data / L"fresh\\Setup.dat";
    p->installedDatabase = p->data / L"installed\\Setup.dat";
    CreateDirectoryW((p->data / L"fresh").c_str(), nullptr);
    CreateDirectoryW((p->data / L"installed").c_str(), nullptr);
    ASSERT_EQ(test::WritePlainDatabase(p->plain, p->freshDatabase), 0u);
    // An installed copy carries the time of its installation in the header.
    std::string installed = test::ReadAll(p->freshDatabase);
    const uint64_t installTime = 0x01DB000000000000ull;
    installed.replace(48, 8, reinterpret_cast<const char*>(&installTime), 8);
    ASSERT_TRUE(test::WriteBytes(p->installedDatabase, installed));
    g_packages = p.release();
  }
  static void TearDownTestSuite() {
    delete g_packages;
    g_packages = nullptr;
    test::DropSuiteLog();
    RuntimeShutdown();
  }
  const Packages& P() const { return *g_packages; }
};

struct PasswordRun {
  const char* name;
  const wchar_t* arguments;
  DWORD exitCode;
  DWORD loadError;  // 0: the database loads
};

class PasswordExeTest : public SetupDataExeTest, public ::testing::WithParamInterface<PasswordRun> {};

TEST_P(PasswordExeTest, SilentRunGetsThePasswordOnlyFromTheCommandLine) {
  const PasswordRun& c = GetParam();
  SetupRun run = RunSetup(P().password, c.arguments);
  ASSERT_FALSE(run.logPath.empty());
  if (c.loadError) {
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(TraceFields(run.log, "0007C001"), U8(P().password) + "|" + std::to_string(c.loadError));
    EXPECT_NE(TraceFields(run.log, "0007200C").find("while loading archive"), std::string::npos) << run.log;
  } else {
    EXPECT_EQ(TraceFields(run.log, "00072006"), U8(P().password));
    EXPECT_NE(TraceFields(run.log, "00072009"), "<none>") << run.log;
  }
  EXPECT_EQ(run.log.find(test::kTestPassword), std::string::npos);
  CleanUp(run);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PasswordExeTest,
    ::testing::Values(PasswordRun{"Missing", L"/q2", 15, ERROR_FILE_ENCRYPTED},
                      PasswordRun{"Wrong", L"/q2 /p:wrong", 15, ERROR_FILE_ENCRYPTED},
                      PasswordRun{"Right", L"/q2 \"/p:Open Sesame 7\"", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDataExeTest, MissingVolumeOfTheStoredFilesIsAskedForAfterTheCachedCopy) {
  // The set without its second volume: the setup program is cut and cached,
  // then the stored files need Disk0002.vez and the user is asked.
  test::ScratchFolder media;
  std::wstring program = media / L"Setup.exe";
  ASSERT_TRUE(CopyFileW(P().volumes[0].c_str(), program.c_str(), FALSE));
  for (size_t i = 2; i < P().volumes.size(); ++i)
    ASSERT_TRUE(CopyFileW(P().volumes[i].c_str(), (media / FormatText(L"Disk%04u.vez", static_cast<unsigned>(i + 1))).c_str(), FALSE));
  std::wstring marker;
  // The language is given: the package's two languages would be asked for first.
  auto child = Start(program, L"/q0 /l:1033", marker);
  HWND box = test::WaitForProcessMessageBox(child->id(), child->handle(), 30000);
  ASSERT_NE(box, nullptr) << "no question for the missing volume";
  EXPECT_EQ(test::DialogItemText(box, test::kMessageBoxTextId).find((media / L"Disk0002.vez") +
                                                                    L"\r\n\r\nError 2 while opening this file:"),
            0u)
      << U8(test::DialogItemText(box, test::kMessageBoxTextId));

  // The copy of the setup program waits in the working folder: byte for byte
  // the program as it was before the archive was appended.
  std::string log = test::ReadShared(test::FindSetupLog(marker));
  std::string cached = TraceFields(log, "00074026");
  ASSERT_NE(cached, "<none>") << log;
  std::wstring cachedPath = builder::Utf8ToWide(cached);
  test::ScratchFolder folder;
  std::wstring expected = folder / L"SetupExe.$$$";
  std::string header = test::ReadAll(program).substr(0, 64);
  ASSERT_EQ(CopySetupStub(reinterpret_cast<const uint8_t*>(header.data()), program.c_str(), expected), 0u);
  std::string copy = test::ReadAll(cachedPath);
  EXPECT_FALSE(copy.empty());
  EXPECT_TRUE(copy == test::ReadAll(expected)) << "the cached copy differs";
  std::wstring work = cachedPath.substr(0, cachedPath.rfind(L'\\') + 1);
  EXPECT_EQ(test::ReadAll(work + L"Readme.txt"), test::TestReadme());

  // Cancel: the stored files cannot be extracted, the start-up fails, and
  // what it had made is discarded.
  EXPECT_TRUE(test::ClickDialogButton(box, IDCANCEL));
  HWND failure = nullptr;
  for (int i = 0; i < 300 && !failure; ++i) {
    for (HWND w : test::ProcessWindows(child->id(), test::kDialogClass))
      if (w != box && IsWindow(w)) failure = w;
    if (!failure) Sleep(100);
  }
  ASSERT_NE(failure, nullptr) << "no start-up failure message";
  EXPECT_EQ(test::DialogItemText(failure, test::kMessageBoxTextId), L"Setup initialization error");
  EXPECT_TRUE(test::ClickDialogButton(failure, IDOK));
  SetupRun run = Finish(*child, marker);
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(GetFileAttributesW(cachedPath.c_str()), INVALID_FILE_ATTRIBUTES) << "the cached copy is discarded";
  EXPECT_EQ(GetFileAttributesW((work + L"Readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  CleanUp(run);
}

TEST_F(SetupDataExeTest, FreshPackageIsPreparedForItsRun) {
  SetupRun run = RunSetup(P().plain, L"/q2");
  ASSERT_FALSE(run.logPath.empty());
  EXPECT_NE(run.exitCode, 3u);
  EXPECT_EQ(TraceFields(run.log, "00072006"), U8(P().plain));
  EXPECT_EQ(TraceFields(run.log, "0007200B"), U8(P().plain));
  EXPECT_NE(TraceFields(run.log, "00074026"), "<none>") << run.log;
  EXPECT_EQ(TraceFields(run.log, "00072009"), "Setup Data Test|1|2|0");
  CleanUp(run);
}

TEST_F(SetupDataExeTest, PackageCodeMutexStopsASecondStart) {
  HANDLE first = CreateMutexW(nullptr, TRUE, builder::Utf8ToWide(test::kTestCodes.package).c_str());
  ASSERT_NE(first, nullptr);
  SetupRun run = RunSetup(P().plain, L"/q2");
  CloseHandle(first);
  EXPECT_EQ(run.exitCode, 20u);
  EXPECT_EQ(TraceFields(run.log, "00070017"), std::string(test::kTestCodes.package) + "|183");
  EXPECT_EQ(TraceFields(run.log, "00072006"), "<none>") << "the start-up ends before the setup data";
  CleanUp(run);
}

TEST_F(SetupDataExeTest, SecondInstanceEndsWith20WhileTheFirstRuns) {
  // The first run waits at its error box (its setup data is missing), holding
  // the package's mutex.
  std::wstring firstMarker;
  auto first = Start(P().plain, L"/q0 " + Quoted(L"/d:" + (P().data / L"missing.dat")), firstMarker);
  HWND box = test::WaitForProcessWindow(first->id(), first->handle(), test::kDialogClass, 30000);
  ASSERT_NE(box, nullptr) << "no error box";
  EXPECT_NE(test::DialogItemText(box, test::kMessageBoxTextId).find(L"while loading archive"), std::wstring::npos);

  SetupRun second = RunSetup(P().plain, L"/q2");
  EXPECT_EQ(second.exitCode, 20u);
  EXPECT_NE(TraceFields(second.log, "0007200C").find("The product installer is already running"), std::string::npos);

  EXPECT_TRUE(test::ClickDialogButton(box, IDOK));
  SetupRun firstRun = Finish(*first, firstMarker);
  EXPECT_EQ(firstRun.exitCode, 3u);
  CleanUp(second);
  CleanUp(firstRun);
}

TEST_F(SetupDataExeTest, PlainSetupDatRunsWithoutAnyArchive) {
  SetupRun run = RunSetup(RuntimePath(), L"/q2 " + Quoted(L"/d:" + P().installedDatabase));
  ASSERT_FALSE(run.logPath.empty());
  EXPECT_NE(run.exitCode, 3u);
  EXPECT_EQ(TraceFields(run.log, "00072006"), U8(P().installedDatabase));
  EXPECT_EQ(TraceFields(run.log, "0007200B"), "<none>");
  EXPECT_EQ(TraceFields(run.log, "00072009"), "Setup Data Test|0|2|0");
  CleanUp(run);
}

TEST_F(SetupDataExeTest, ProductCodeMutexStopsASecondSetupOfTheProduct) {
  // The bare runtime has no package code: the product code names the mutex.
  HANDLE first = CreateMutexW(nullptr, TRUE, builder::Utf8ToWide(test::kTestCodes.product).c_str());
  ASSERT_NE(first, nullptr);
  SetupRun run = RunSetup(RuntimePath(), L"/q2 " + Quoted(L"/d:" + P().installedDatabase));
  CloseHandle(first);
  EXPECT_EQ(run.exitCode, 20u);
  EXPECT_EQ(TraceFields(run.log, "00070017"), std::string(test::kTestCodes.product) + "|183");
  EXPECT_EQ(TraceFields(run.log, "00072009"), "<none>");
  CleanUp(run);
}

TEST_F(SetupDataExeTest, FreshDatabaseNeedsTheProgramOfItsPackage) {
  // A first installation caches the setup program it runs; the bare runtime
  // carries no archive to cut it from, and the package makes that fatal.
  SetupRun run = RunSetup(RuntimePath(), L"/q2 " + Quoted(L"/d:" + P().freshDatabase));
  EXPECT_EQ(run.exitCode, 6u);
  std::string failed = TraceFields(run.log, "0007C007");
  EXPECT_NE(failed.find("SetupExe.$$$|11"), std::string::npos) << run.log;
  CleanUp(run);
}

}  // namespace
}  // namespace vel
