/*
 * Runs one program from start to exit code. RunProgram settles the working folder, starts the
 * process directly or through the shell, and, if asked to wait, loops in WaitForProcess while
 * window messages are still handled. The exit code goes through Publish to both the caller and
 * LastExitCode, and a second process that is found afterwards replaces the first one's code.
 * Windows hidden for the wait and the dialog that was in front are restored at the end.
 */
#include "external/run_program.h"

#include "engine/action_host.h"
#include "engine/cancel_query.h"
#include "external/external_host.h"
#include "external/process_find.h"
#include "external/program_start.h"
#include "runtime/path_parts.h"
#include "runtime/handles.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// The main window and its pop-ups, hidden for a wait and shown again after.
class HiddenWindows {
 public:
  // window_ stays null when hiding is not wanted, there is no main window or it is already
  // invisible. The destructor then does nothing, so a window that was hidden before is not shown
  // by mistake.
  explicit HiddenWindows(bool hide) {
    HWND main = HostMainWindow();
    if (!hide || !main || !IsWindowVisible(main)) return;
    window_ = main;
    ShowOwnedPopups(window_, FALSE);
    ShowWindow(window_, SW_HIDE);
  }
  ~HiddenWindows() {
    // Messages are handled during the wait, so the window may have been destroyed in the meantime.
    if (!window_ || !IsWindow(window_)) return;
    ShowWindow(window_, SW_SHOW);
    // Shows again just the pop-ups that the matching call with FALSE has hidden; those hidden for
    // other reasons stay so.
    ShowOwnedPopups(window_, TRUE);
  }
  HiddenWindows(const HiddenWindows&) = delete;
  HiddenWindows& operator=(const HiddenWindows&) = delete;

 private:
  HWND window_ = nullptr;
};

std::wstring WorkingFolderOf(const ProgramLaunch& launch) {
  if (!launch.workingFolder.empty()) return launch.workingFolder;
  std::wstring folder = launch.program;
  if (!launch.program.empty() && CutToParent(folder) && !folder.empty()) return folder;
  // The first call counts the terminator, the second does not: for C:\Temp they return 8 and 7,
  // and the resize drops the extra cell.
  DWORD cells = GetCurrentDirectoryW(0, nullptr);
  std::wstring current(cells, L'\0');
  current.resize(GetCurrentDirectoryW(cells, current.data()));
  return current;
}

// A failed query gives STILL_ACTIVE (259), the same value as a process that has not ended.
uint32_t ExitCodeOf(HANDLE process) {
  DWORD code = STILL_ACTIVE;
  if (!GetExitCodeProcess(process, &code)) code = STILL_ACTIVE;
  return code;
}

void Publish(SetupDatabase& db, uint32_t code, uint32_t& exitCode) {
  exitCode = code;
  SetSymbolUnsigned(db, kSymbolLastExitCode, code);
}

// Step 8: the process the first one handed its work to (an uninstaller's
// cleanup helper). Not finding one is not an error.
void WaitForSecondProcess(SetupDatabase& db, const ProgramLaunch& launch, bool cancellable, uint32_t& exitCode) {
  // The search is made once, after the first process has been dealt with. The second wait gets the
  // full waitTime again, and its exit code overwrites the first, even if it is 259 after a time
  // out.
  ProcessInfo found;
  if (launch.secondProcess.empty() || !FindProcessByName(launch.secondProcess, found)) return;
  UniqueHandle second(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, found.processId));
  if (!second) return;
  TraceFormat(kTraceSecondProcess, launch.secondProcess.c_str(), second.get());
  WaitForProcess(second.get(), launch.waitTime, cancellable);
  Publish(db, ExitCodeOf(second.get()), exitCode);
  TraceFormat(kTraceSecondProcessEnded, launch.secondProcess.c_str(), static_cast<unsigned long>(exitCode));
}

}  // namespace

bool WaitForProcess(HANDLE process, uint32_t waitTime, bool cancellable) {
  // Only a cancellation during this wait ends it: a program run while the
  // installation is already being rolled back is waited for.
  const bool cancelledBefore = HostInstallStatus() < 0;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD remaining = INFINITE;
    if (waitTime != INFINITE) {
      const ULONGLONG elapsed = GetTickCount64() - start;
      if (elapsed >= waitTime) return false;
      // The limit covers the whole wait, not each round: with waitTime 5000 and 1200 ms gone, the
      // next round waits at most 3800 ms.
      remaining = static_cast<DWORD>(waitTime - elapsed);
    }
    const DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, remaining, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) return true;
    // WAIT_OBJECT_0 + 1 means that a window message has arrived; any other value here is a time
    // out or an error.
    if (woken != WAIT_OBJECT_0 + 1) return false;
    // PollCancel has to come first in this condition, since it keeps the messages running. With
    // cancellable in front, a wait that cannot be cancelled would skip it and the windows would
    // freeze.
    if (PollCancel(cancellable) && cancellable && !cancelledBefore) return false;
  }
}

bool RunProgram(SetupDatabase& db, const ProgramLaunch& launch, uint32_t& exitCode) {
  // Clears the code of an earlier program before anything can fail.
  Publish(db, 0, exitCode);
  const std::wstring folder = WorkingFolderOf(launch);
  const HWND dialog = HostTopModeless();
  // Noted before the start, because the new program may take the foreground.
  const bool dialogInFront = dialog && GetForegroundWindow() == dialog;
  const bool secret = launch.hiddenArguments || (launch.flags & kProgramSecretArguments);
  const wchar_t* program = launch.program.c_str();
  const wchar_t* arguments = HiddenOr(secret, launch.arguments.c_str());
  TraceFormat(kTraceProgramStarting, program, arguments, folder.c_str());

  UniqueHandle process;
  const bool shell = (launch.flags & (kProgramThroughShell | kProgramDesktopShell)) != 0;
  if (DWORD error = shell ? StartThroughShell(launch, folder, process) : StartDirect(launch, folder, process)) {
    // The caller's exitCode stays 0 here; the error is found in LastExitCode alone, and the false
    // result tells the two cases apart.
    SetSymbolUnsigned(db, kSymbolLastExitCode, error);
    TraceFormat(kTraceProgramNotStarted, program, arguments, static_cast<unsigned long>(error));
    return false;
  }
  TraceFormat(kTraceProgramStarted, program, arguments, process.get());

  // Nothing to wait for without a handle (the desktop shell started it, or a
  // running program took the document).
  if ((launch.flags & kProgramWait) && process) {
    const bool cancellable = (launch.flags & kProgramWaitNotCancellable) == 0;
    // Lives to the end of this block, so the windows stay hidden during the wait for the second
    // process too.
    HiddenWindows hidden((launch.flags & kProgramHideWindows) != 0);
    TraceArgs(kTraceProgramWaiting, program);
    WaitForProcess(process.get(), launch.waitTime, cancellable);
    // Has to be read while the handle is still open.
    const uint32_t code = ExitCodeOf(process.get());
    process.reset();
    Publish(db, code, exitCode);
    TraceFormat(kTraceProgramEnded, program, arguments, static_cast<unsigned long>(code));
    WaitForSecondProcess(db, launch, cancellable, exitCode);
  }
  if (dialogInFront && IsWindow(dialog)) SetForegroundWindow(dialog);
  return true;
}

}  // namespace vel
