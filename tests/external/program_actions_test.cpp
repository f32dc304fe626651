// The program runner and the actions on top of it, with the real probe
// program (probe_program.cpp) under Wine: output and exit codes into the
// symbols, the failure flags, waits that time out or are cancelled, hidden
// arguments, start failures, scripts through their interpreters, the slots,
// and the post-boot value with its rollback.
#include <gtest/gtest.h>

#include "containers/record_types.h"
#include "external/credential_hook.h"
#include "external/program_actions.h"
#include "external/program_start.h"
#include "external/run_program.h"
#include "tests/items/items_fixture.h"
#include "variables/symbols.h"

namespace vel::testing {
namespace {

// Starts real child processes, either from records made by Program and Script and handed to their
// bound handlers, or straight through RunProgram with a ProgramLaunch. What came of a run is read
// from the LastExitCode and LastStdout symbols, the recorded failures and the trace lines by code.
// Tests that execute records must call SetUpBindings first. installStatus, failures and
// failuresStop live in the fixture and carry over from one run to the next within a test. Timers
// and sleeps use real time, so a sleep has to be clearly longer than the timer meant to interrupt
// it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

// Keeps the path of the test executable up to its last backslash: beside C:\t\all.exe,
// probe_program.exe becomes C:\t\probe_program.exe.
std::wstring BesideTests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

constexpr uint32_t kRunWaited = kProgramInExecute | kProgramWait;

class ProgramActionsTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    Symbol(L"LastExitCode", L"", kSymbolLastExitCode);
    Symbol(L"LastStdout", L"", kSymbolLastStdout);
    Symbol(L"PreinstallFolder", scratch() / L"pre", 413);
    Symbol(L"PowerShell", L"", 489);
    // The post-boot test names a real RunOnce value after this code, so the process id keeps
    // parallel runs apart.
    Symbol(L"ProductCode", L"{VelProgramsTest-" + std::to_wstring(GetCurrentProcessId()) + L"}", 403);
    // Dispatching is what runs the SetTimer callbacks below; they have no window, and without this
    // pump a cancellation during a wait would not arrive.
    EngineHost().pumpMessages = [] {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    };
  }

  Record* Program(const std::wstring& arguments, uint32_t flags, const std::wstring& program = Probe()) {
    Record* action = Add(rec::a206::kTag);
    Set(*action, rec::a000::Name, std::wstring(L"RunProbe"));
    Set(*action, rec::a000::ActionFlags, flags);
    Set(*action, rec::a206::Program, program);
    Set(*action, rec::a206::Arguments, arguments);
    Set(*action, rec::a215::WaitTime, static_cast<uint32_t>(INFINITE));
    Set(*action, rec::a215::ShowMode, static_cast<int32_t>(SW_HIDE));
    return action;
  }

  // The tests use kind 0 for a batch file, 1 for VBScript and 3 for PowerShell.
  Record* Script(int32_t kind, const std::wstring& text, uint32_t flags) {
    Record* action = Add(rec::a205::kTag);
    Set(*action, rec::a000::Name, std::wstring(L"RunScript"));
    Set(*action, rec::a000::ActionFlags, flags);
    Set(*action, rec::a205::ScriptKind, kind);
    Set(*action, rec::a205::ScriptText, text);
    Set(*action, rec::a215::WaitTime, static_cast<uint32_t>(INFINITE));
    Set(*action, rec::a215::ShowMode, static_cast<int32_t>(SW_HIDE));
    return action;
  }

  int32_t Execute(Record& action) { return HandlersOf(action)->Execute(action, db(), nullptr); }
  std::wstring Value(uint32_t number) { return ExpandedSymbol(db(), number); }
  std::string Log() const { return log_text(); }

  // Static because Program uses it in a default argument, where there is no object to call it on.
  static std::wstring Probe() { return BesideTests(L"probe_program.exe"); }

  void SetUpBindings() {
    for (const ActionBinding& binding : ExternalActionBindings()) Bind(binding.tag, binding.table);
  }

 private:
  std::string log_text() const {
    std::string all;
    // Only these codes are searched for secrets; a new trace line that may carry arguments has to
    // be added here.
    for (uint32_t code : {0x72029u, 0x7202Au, 0x7202Cu, 0x7C016u, 0x7C01Eu})
      for (const std::string& line : Trace(code)) all += line + "\n";
    return all;
  }
};

TEST_F(ProgramActionsTest, OutputAndExitCodeReachTheSymbolsAndTheFlagsJudgeThem) {
  SetUpBindings();
  struct Case {
    const wchar_t* arguments;
    uint32_t flags;
    const wchar_t* exitCode;
    bool fails;
  } cases[] = {
      {L"out hello err oops exit 3", kRunWaited, L"3", false},
      {L"out hello err oops exit 3", kRunWaited | kProgramFailsOnNonZero, L"3", true},
      {L"out hello err oops", kRunWaited | kProgramFailsOnZero, L"0", true},
      {L"out hello err oops", kRunWaited | kProgramFailsOnNonZero, L"0", false},
  };
  for (const Case& c : cases) {
    failures.clear();
    installStatus = 1;
    Record* action = Program(c.arguments, c.flags);
    const int32_t result = Execute(*action);
    SCOPED_TRACE(Utf8(c.arguments) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(Value(kSymbolLastExitCode), c.exitCode);
    // Both streams go into the one symbol and the last line end is dropped: hello and oops, each
    // written with its own line end, leave a single break between them.
    EXPECT_EQ(Value(kSymbolLastStdout), L"hello\noops");  // line ends read as "\n"
    // The flags judge only the result: exit 3 without a flag is done, and exit 0 fails with
    // kProgramFailsOnZero. The symbols hold the code and the output either way.
    EXPECT_EQ(result, c.fails ? kActionCancelled : kActionDone);
    EXPECT_EQ(failures.size(), c.fails ? 1u : 0u);
    if (c.fails) EXPECT_EQ(failures[0].classes, 0x1000u);
  }
  EXPECT_EQ(Trace(0x7C01E).size(), 2u);
}

TEST_F(ProgramActionsTest, NotWaitedForItsExitCodeStaysZeroAndTheSlotsFollowTheFlags) {
  SetUpBindings();
  Record* action = Program(L"exit 7", kProgramInExecute);
  EXPECT_EQ(Execute(*action), kActionDone);
  EXPECT_EQ(Value(kSymbolLastExitCode), L"0");

  Record* commitOnly = Program(L"exit 7", kProgramInCommit | kProgramWait);
  EXPECT_EQ(Execute(*commitOnly), kActionDoneAlso);  // Execute is not its slot
  EXPECT_EQ(HandlersOf(*commitOnly)->Rollback(*commitOnly, db(), nullptr), kActionNext);
  EXPECT_EQ(HandlersOf(*commitOnly)->Commit(*commitOnly, db(), nullptr), kActionDone);
  // The first action left 0 here because nothing waited for its 7; this 7 comes from the Commit
  // slot, the one its flag names.
  EXPECT_EQ(Value(kSymbolLastExitCode), L"7");
}

TEST_F(ProgramActionsTest, AWaitThatEndsLeavesTheProgramRunningWithStillActive) {
  SetUpBindings();
  Record* timedOut = Program(L"sleep 4000", kRunWaited);
  Set(*timedOut, rec::a215::WaitTime, 300u);
  EXPECT_EQ(Execute(*timedOut), kActionDone);
  // 259 is STILL_ACTIVE: the wait ended after 300 ms while the probe slept for 4000, so there was
  // no exit code yet.
  EXPECT_EQ(Value(kSymbolLastExitCode), L"259");

  // The user cancels during the wait: a timer message sets the status.
  Record* cancelled = Program(L"sleep 4000", kRunWaited | kProgramFailsOnNonZero);
  // A timer callback is a plain function, so the lambda captures nothing and reaches the test
  // through current_. KillTimer keeps it from firing again every 200 ms.
  SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    current_->installStatus = -2;
  });
  // Lets the action go on after a reported failure, so the result is kActionDone although one
  // failure is recorded.
  failuresStop = false;
  EXPECT_EQ(Execute(*cancelled), kActionDone);
  EXPECT_EQ(Value(kSymbolLastExitCode), L"259");
  EXPECT_EQ(failures.size(), 1u);  // STILL_ACTIVE is judged like any exit code

  // A wait that cannot be cancelled goes on to the end; so does one that
  // began after the cancellation (a program of the rollback).
  for (uint32_t extra : {static_cast<uint32_t>(kProgramWaitNotCancellable), 0u}) {
    // With the flag the run starts at 1 and is set to -2 during the wait; without it the run is
    // already at -1 when the program starts, so the later -2 is no new cancellation.
    installStatus = extra ? 1 : -1;
    Record* uncancellable = Program(L"sleep 600 exit 4", kRunWaited | extra);
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      current_->installStatus = -2;
    });
    Execute(*uncancellable);
    // A wait cut short would leave 259 here; 4 arrives only after the full 600 ms.
    EXPECT_EQ(Value(kSymbolLastExitCode), L"4");
  }
}

TEST_F(ProgramActionsTest, SecretArgumentsAppearInNoTraceLine) {
  SetUpBindings();
  // Exit 1 with kProgramFailsOnNonZero makes the failure path write its lines too, so they are
  // searched as well.
  Record* flagged = Program(L"out s3cr3t-flag exit 1", kRunWaited | kProgramSecretArguments | kProgramFailsOnNonZero);
  failuresStop = false;
  Execute(*flagged);
  Record* password = Symbol(L"Password", L"s3cr3t-var");
  SetSymbolHidden(*password, true);
  // Carries no kProgramSecretArguments: the hidden symbol named in the arguments must be enough to
  // mask its value.
  Record* byVariable = Program(L"out <Password> exit 1", kRunWaited | kProgramFailsOnNonZero);
  Execute(*byVariable);
  const std::string log = Log();
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
  // Guards the check above against an empty log, which would hold no secret either.
  EXPECT_NE(log.find("*HIDDEN*"), std::string::npos) << log;
  EXPECT_EQ(Trace(0x7C01E).size(), 2u);
}

TEST_F(ProgramActionsTest, AProgramThatCannotStartLeavesItsErrorAndFailsOnlyWithTheFlags) {
  SetUpBindings();
  struct Case {
    const wchar_t* program;
    const wchar_t* folder;
    std::wstring arguments;
    // Null where only a non-zero code is expected. The third row fills the whole command line with
    // x, so the program's path no longer fits beside it and the code has to be 206.
    const wchar_t* error;
  } cases[] = {
      {L"C:\\no such folder\\missing.exe", L"", L"", nullptr},
      {nullptr, L"C:\\no such folder", L"exit 0", nullptr},
      {nullptr, L"", std::wstring(kCommandLineCells, L'x'), L"206"},
  };
  for (const Case& c : cases) {
    for (uint32_t failFlag : {0u, static_cast<uint32_t>(kProgramFailsOnNonZero)}) {
      failures.clear();
      installStatus = 1;
      Record* action = Program(c.arguments, kRunWaited | failFlag, c.program ? c.program : Probe());
      Set(*action, rec::a206::WorkingFolder, std::wstring(c.folder));
      const int32_t result = Execute(*action);
      SCOPED_TRACE(Utf8(c.program ? c.program : L"probe") + " in " + Utf8(c.folder));
      EXPECT_NE(Value(kSymbolLastExitCode), L"0");
      if (c.error) EXPECT_EQ(Value(kSymbolLastExitCode), c.error);
      EXPECT_EQ(result, failFlag ? kActionCancelled : kActionDone);
      EXPECT_EQ(failures.size(), failFlag ? 1u : 0u);
    }
  }
  // Three cases with two flag settings each make six failed starts, and none reaches the 0x7202A
  // line.
  EXPECT_EQ(Trace(0x7C016).size(), 6u);
  EXPECT_EQ(Trace(0x7202A).size(), 0u);
}

TEST_F(ProgramActionsTest, StandardInputComesFromItsFileAndTheWorkingFolderDefaultsToTheProgramsFolder) {
  ProgramLaunch launch;
  launch.program = Probe();
  launch.arguments = L"stdin cwd";
  launch.inputFile = scratch().Write(L"input.txt", "line from the file\r\n");
  launch.outputFile = scratch() / L"output.txt";
  launch.flags = kProgramWait;
  launch.showMode = SW_HIDE;
  uint32_t exitCode = 99;
  ASSERT_TRUE(RunProgram(db(), launch, exitCode));
  EXPECT_EQ(exitCode, 0u);
  std::wstring folder = Probe().substr(0, Probe().find_last_of(L'\\'));
  // The launch names no working folder, so cwd prints the probe's own. The file keeps its line
  // ends as written, unlike LastStdout.
  EXPECT_EQ(ReadAll(launch.outputFile), "line from the file\r\n" + Utf8(folder) + "\r\n");

  // An input file that cannot be opened is traced and left out.
  launch.inputFile = scratch() / L"absent.txt";
  launch.arguments = L"out alone";
  ASSERT_TRUE(RunProgram(db(), launch, exitCode));
  EXPECT_EQ(Trace(0x7C038).size(), 1u);
  EXPECT_EQ(ReadAll(launch.outputFile), "alone\r\n");
}

TEST_F(ProgramActionsTest, TheSecondProcessIsWaitedForAndGivesTheExitCode) {
  const std::wstring second = scratch() / L"second_probe.exe";
  // A copy under another name, so that the mask matches the second process and not the probe
  // started first.
  ASSERT_TRUE(CopyFileW(Probe().c_str(), second.c_str(), FALSE));
  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION started{};
  std::wstring line = L"\"" + second + L"\" sleep 800 exit 6";
  ASSERT_TRUE(CreateProcessW(second.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &started));
  CloseHandle(started.hThread);
  ProgramLaunch launch;
  launch.program = Probe();
  launch.arguments = L"exit 1";
  // A mask, compared without regard to case: it finds second_probe.exe. The first program exits
  // with 1 at once, the second with 6 after its 800 ms.
  launch.secondProcess = L"SECOND_*.exe";
  launch.flags = kProgramWait;
  uint32_t exitCode = 0;
  ASSERT_TRUE(RunProgram(db(), launch, exitCode));
  EXPECT_EQ(exitCode, 6u);
  EXPECT_EQ(Value(kSymbolLastExitCode), L"6");
  EXPECT_EQ(Trace(0x7202E).size(), 1u);
  // The second process must be gone before the next RunProgram, or it would be found again.
  WaitForSingleObject(started.hProcess, 10000);
  CloseHandle(started.hProcess);

  // None running: the first program's code stands.
  ASSERT_TRUE(RunProgram(db(), launch, exitCode));
  EXPECT_EQ(exitCode, 1u);
}

TEST_F(ProgramActionsTest, AShellStartRunsTheProgramAndTheVerbFollowsRightsAndQuietness) {
  ProgramLaunch launch;
  launch.program = Probe();
  const std::wstring marker = scratch() / L"shell.txt";
  launch.arguments = L"write \"" + marker + L"\" through-the-shell exit 5";
  launch.flags = kProgramWait | kProgramThroughShell;
  launch.showMode = SW_HIDE;
  uint32_t exitCode = 0;
  ASSERT_TRUE(RunProgram(db(), launch, exitCode));
  EXPECT_EQ(exitCode, 5u);
  EXPECT_EQ(ReadAll(marker), "through-the-shell");

  struct Case {
    const wchar_t* verb;
    bool elevated;
    uint32_t quiet;
    // In these rows elevate becomes runas only when rights are not yet elevated and the quiet
    // level is 0, and open otherwise. runas also falls back to open in a quiet run, and edit
    // passes through unchanged.
    const wchar_t* chosen;
  } cases[] = {
      {L"", false, 0, L"open"},        {L"elevate", true, 0, L"open"}, {L"elevate", false, 0, L"runas"},
      {L"elevate", false, 2, L"open"}, {L"runas", false, 1, L"open"},  {L"runas", false, 0, L"runas"},
      {L"edit", false, 0, L"edit"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellVerb(c.verb, c.elevated, c.quiet), c.chosen) << Utf8(c.verb);
}

// Only the "Run As" dialog of Windows XP and Server 2003 (NT 5.1, 5.2) gets
// the hook; Windows 2000, the 9x line and every later system do not, and the
// running system here (a later one) never hooks a shell call.
TEST_F(ProgramActionsTest, TheRunAsHookIsForWindowsXpAndServer2003Only) {
  struct Case {
    // The platform is compared as well: a 9x system reporting 5.1 does not count as Windows XP.
    DWORD platform, major, minor;
    bool hooked;
  } cases[] = {
      {VER_PLATFORM_WIN32_NT, 5, 1, true},       {VER_PLATFORM_WIN32_NT, 5, 2, true},
      {VER_PLATFORM_WIN32_NT, 5, 0, false},      {VER_PLATFORM_WIN32_NT, 6, 1, false},
      {VER_PLATFORM_WIN32_NT, 10, 0, false},     {VER_PLATFORM_WIN32_WINDOWS, 5, 1, false},
  };
  for (const Case& c : cases) {
    OSVERSIONINFOEXW version{};
    version.dwPlatformId = c.platform;
    version.dwMajorVersion = c.major;
    version.dwMinorVersion = c.minor;
    EXPECT_EQ(RunAsNeedsCredentialHook(version), c.hooked) << c.major << "." << c.minor;
  }
  EXPECT_FALSE(HookRunAsDialog(L"runas"));
  EXPECT_FALSE(HookRunAsDialog(L"open"));
}

TEST_F(ProgramActionsTest, ScriptsRunThroughTheirInterpretersAndTheirFilesGo) {
  SetUpBindings();
  Record* batch = Script(0, L"@echo off\r\necho batch says hi\r\nexit /b 4", kRunWaited);
  EXPECT_EQ(Execute(*batch), kActionDone);
  EXPECT_EQ(Value(kSymbolLastExitCode), L"4");
  EXPECT_EQ(Value(kSymbolLastStdout), L"batch says hi");

  const std::wstring marker = scratch() / L"vbs.txt";
  Record* vbs = Script(1,
                       L"Set fs = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                       L"Set f = fs.CreateTextFile(\"" + marker + L"\")\r\n"
                       L"f.Write \"written by vbscript\"\r\nf.Close\r\nWScript.Quit 5",
                       kRunWaited);
  EXPECT_EQ(Execute(*vbs), kActionDone);
  EXPECT_EQ(Value(kSymbolLastExitCode), L"5");
  EXPECT_EQ(ReadAll(marker), "written by vbscript");

  // Only the output files stay in the run's folder.
  WIN32_FIND_DATAW found;
  // No file with the _vel prefix may be left once both scripts have ended; the output stays in a
  // file named after the action.
  HANDLE search = FindFirstFileW((scratch() / L"pre\\_vel*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  EXPECT_TRUE(Exists(scratch() / L"pre\\RunScript.txt"));
}

TEST_F(ProgramActionsTest, AMissingInterpreterIsTracedAndFailsOnlyWithTheFlags) {
  SetUpBindings();
  // No PowerShell here (Wine has none): the variable is empty.
  Record* plain = Script(3, L"Write-Output 1", kRunWaited);
  EXPECT_EQ(Execute(*plain), kActionDone);
  Record* strict = Script(3, L"Write-Output 1", kRunWaited | kProgramFailsOnNonZero);
  EXPECT_EQ(Execute(*strict), kActionCancelled);
  // Both actions leave the same line: the flag decides about the failure, not about the trace.
  EXPECT_EQ(Trace(0x7C035), (std::vector<std::string>{"RunScript|2", "RunScript|2"}));
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(Trace(0x72029).size(), 0u);  // nothing was started
}

TEST_F(ProgramActionsTest, APostBootProgramIsWrittenAndItsRollbackRemovesIt) {
  SetUpBindings();
  Record* action = Add(rec::a211::kTag);
  Set(*action, rec::a000::Name, std::wstring(L"AfterRestart"));
  Set(*action, rec::a000::ActionFlags, 0x10000u | 0x400000u | 0x100000u | 0x1000000u);
  // The value written quotes the program and turns this forward slash into a backslash before the
  // arguments follow.
  Set(*action, rec::a211::Program, std::wstring(L"C:\\Tools/run.exe"));
  Set(*action, rec::a211::Arguments, std::wstring(L"/register"));
  ASSERT_EQ(Execute(*action), kActionDone);
  // Windows runs a RunOnce value whose name starts with an asterisk in safe mode too.
  const std::wstring name = L"*" + Value(403);
  EXPECT_EQ(Get(*action, rec::a211::ValueName), name);
  EXPECT_EQ(Get(*action, rec::a211::RegistryRoot), static_cast<int32_t>(reinterpret_cast<intptr_t>(HKEY_CURRENT_USER)));
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  wchar_t data[256] = {};
  DWORD size = sizeof(data);
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size), 0);
  EXPECT_STREQ(data, L"\"C:\\Tools\\run.exe\" /register");

  HandlersOf(*action)->Rollback(*action, db(), nullptr);
  EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, nullptr), 0);
  // Execute had put the name into the record; Rollback empties it along with deleting the value,
  // so the record no longer names a value that is gone.
  EXPECT_TRUE(Get(*action, rec::a211::ValueName).empty());
}

}  // namespace
}  // namespace vel::testing
