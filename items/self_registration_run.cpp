#include <string>

#include "engine/cancel_query.h"
#include "items/self_registration.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"

namespace vel {
namespace {

// Waits for the program while the window messages run (the progress display
// stays alive; the wait itself cannot be cancelled). False when the time ran
// out or the wait failed.
bool WaitWhileMessagesRun(HANDLE process, DWORD waitMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const ULONGLONG elapsed = GetTickCount64() - start;
    if (elapsed >= waitMs) return false;
    const DWORD woken =
        MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(waitMs - elapsed), QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken != WAIT_OBJECT_0 + 1) return false;
    PollCancel(false);
  }
}

}  // namespace

// The program runs in the file's folder, without a console: a console host
// started for it would keep that folder as its current one for a while and
// so stop the folder's removal. A program that does not end in time is left
// running and counts as failed (WAIT_TIMEOUT).
DWORD RunRegistrationProgram(const std::wstring& program, const std::wstring& arguments, const std::wstring& target) {
  std::wstring command = L"\"" + program + L"\" " + arguments;
  std::wstring folder = target;
  CutToParent(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return GetLastError();
  UniqueHandle owner(process.hProcess);
  UniqueHandle thread(process.hThread);
  if (!WaitWhileMessagesRun(owner.get(), kRegistrationWaitMs)) return WAIT_TIMEOUT;
  DWORD code = 0;
  if (!GetExitCodeProcess(owner.get(), &code)) return GetLastError();
  return code;
}

}  // namespace vel
