// Setup.exe end to end: started as a user or a script would start it, judged
// by its exit code, its windows and its trace log.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/setup/setup_log_finder.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/ui_driver.h"

namespace vel {
namespace {

using test::TraceFields;

// An empty logPath means that no log was found for the run, which the tests assert against before
// they read the log.
struct SetupRun {
  DWORD exitCode = 0;
  bool windowSeen = false;
  std::wstring logPath;
  std::string log;
};

const std::wstring& SetupPath() {
  // Converted on first use and kept, so the returned reference stays valid for the whole program.
  static const std::wstring path = test::HostPathToWindows(VEL_SETUP_EXE);
  return path;
}

// Runs Setup.exe with the arguments plus a marker, watching for any visible
// window of the process until it ends.
SetupRun RunSetup(const std::wstring& arguments, std::wstring* marker = nullptr) {
  SetupRun run;
  // The marker is on the command line and so in the log, which lets the right log be picked out
  // among those of other runs.
  std::wstring mark = test::UniqueMarker();
  if (marker) *marker = mark;
  test::ChildProcess child;
  EXPECT_TRUE(child.Start(SetupPath(), arguments + L" " + mark));
  const ULONGLONG end = GetTickCount64() + 60000;
  // Each pass waits up to 20 ms for the end and then looks for windows, so the loop both watches
  // and waits. Wait fills in the exit code once the process has ended.
  while (!child.Wait(20, &run.exitCode)) {
    if (!test::ProcessWindows(child.id()).empty()) run.windowSeen = true;
    if (GetTickCount64() > end) {
      ADD_FAILURE() << "Setup.exe did not end";
      // Leaves the log path empty, so a test that asserts on it stops there.
      return run;
    }
  }
  // Looked up only after the process has ended, when the log is complete.
  run.logPath = test::FindSetupLog(mark);
  run.log = test::ReadShared(run.logPath);
  return run;
}

// Called as the last step of a test, so an ASSERT that fails earlier leaves the log on disk for a
// look.
void DeleteLog(const SetupRun& run) {
  if (!run.logPath.empty()) DeleteFileW(run.logPath.c_str());
}

TEST(SetupExeTest, QuietHelpEndsWith9AndShowsNoWindow) {
  SetupRun run = RunSetup(L"/q2 /?");
  EXPECT_EQ(run.exitCode, 9u);
  EXPECT_FALSE(run.windowSeen);
  ASSERT_FALSE(run.logPath.empty());
  // The help text was traced instead of shown.
  EXPECT_NE(run.log.find("\n0007200C|"), std::string::npos) << run.log;
  DeleteLog(run);
}

TEST(SetupExeTest, RunWithoutSetupDataEndsWith3AndATraceLog) {
  std::wstring marker;
  SetupRun run = RunSetup(L"/q2 \"/l:0x0407\" /install:C:\\Target", &marker);
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_FALSE(run.windowSeen);
  ASSERT_FALSE(run.logPath.empty()) << "no Setup????????.log with the run's marker";
  const std::string& log = run.log;
  std::vector<std::string> lines = test::SplitLines(log);
  ASSERT_GE(lines.size(), 4u) << log;

  EXPECT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0) << "byte order mark";
  std::smatch match;
  // Skips the three bytes of the byte order mark, which would keep the pattern from matching.
  std::string opening = lines.front().substr(3);
  ASSERT_TRUE(std::regex_match(opening, match,
                               std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} ===== Logging (.+) =====")))
      << opening;
  EXPECT_EQ(match[1].str(), test::Utf8(SetupPath()));

  std::string banner = TraceFields(log, "00072044");
  // Version, date and the last number are matched by shape only, so a new build does not break the
  // test.
  EXPECT_TRUE(std::regex_match(banner, std::regex("Orvex setup library\\|\\d+\\.\\d+\\.\\d+\\.\\d+ \\(\\d{4}-\\d{2}-"
                                                  "\\d{2} [A-Za-z]+\\)\\|Win64 \\(x64\\) Unicode Lib Rel\\|\\d+")))
      << banner;
  std::string commandLine = TraceFields(log, "0007205D");
  std::string expected(1, '"');
  // The arguments appear as typed, with their quotes; the marker appears in its logged form, with
  // *HIDDEN* for the rest.
  expected.append(test::Utf8(SetupPath())).append("\" /q2 \"/l:0x0407\" /install:C:\\Target ").append(test::Utf8(test::MarkerInLog(marker))).append("*HIDDEN*");
  EXPECT_EQ(commandLine, expected);
  // The program carries no archive, so the candidate is the missing Setup.dat beside it.
  std::wstring setupDat = SetupPath().substr(0, SetupPath().rfind(L'\\') + 1) + L"Setup.dat";
  EXPECT_EQ(TraceFields(log, "0007C001"), test::Utf8(setupDat) + "|2");
  // Being the last line, it shows that the run closed its log in an orderly way although it
  // failed.
  EXPECT_TRUE(std::regex_match(lines.back(),
                               std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} ===== Closing log file =====")))
      << lines.back();
  // Lines after the environment step carry the user-interface language.
  EXPECT_TRUE(std::regex_search(log, std::regex("\n0007C001\\|VLS:E0002\\|[0-9A-F]{4}-"))) << log;
  DeleteLog(run);
}

TEST(SetupExeTest, PasswordNeverReachesTheLog) {
  // Tries both spellings, a slash with a small letter and a dash with a capital, the second quoted
  // because of its spaces.
  SetupRun run = RunSetup(L"/q2 /p:TopSecret1 \"-P:Top Secret 2\"");
  EXPECT_EQ(run.exitCode, 3u);
  ASSERT_FALSE(run.logPath.empty());
  EXPECT_EQ(run.log.find("TopSecret1"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Top Secret 2"), std::string::npos) << run.log;
  // The quotes around the second option are gone too, and the space after it shows that the marker
  // follows intact.
  EXPECT_NE(TraceFields(run.log, "0007205D").find(" /p:*HIDDEN* -P:*HIDDEN* "), std::string::npos) << run.log;
  DeleteLog(run);
}

TEST(SetupExeTest, ResponseFilesCarryOptions) {
  std::wstring path = test::TempFolder() + L"vel_setup_exe_" + std::to_wstring(GetCurrentProcessId()) + L".rsp";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // One option to a line. Ending with exit code 9, like /q2 /? typed directly, shows that the line
  // starting with # was skipped.
  const char text[] = "# quiet help\r\n/q2\r\n/?\r\n";
  DWORD written = 0;
  WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
  // The file was opened without sharing, so it has to be closed before Setup.exe can read it.
  CloseHandle(file);
  SetupRun run = RunSetup(L"@" + path);
  // Removed before the checks, so the file is gone whatever their outcome.
  DeleteFileW(path.c_str());
  EXPECT_EQ(run.exitCode, 9u);
  EXPECT_FALSE(run.windowSeen);
  DeleteLog(run);
}

}  // namespace
}  // namespace vel
