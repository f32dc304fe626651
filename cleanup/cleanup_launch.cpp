/*
 * Starts the helper hidden, with the cleanup block as its whole environment, so it inherits none
 * of the caller's variables.
 */
#include "cleanup/cleanup_launch.h"

#include "runtime/error.h"

namespace vel {

DWORD StartCleanupHelper(const std::wstring& helperPath, const std::wstring& workFolder, CleanupBlock& block,
                         UniqueHandle* process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(helperPath.c_str(), nullptr, nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT | NORMAL_PRIORITY_CLASS, block.environment(),
                      workFolder.empty() ? nullptr : workFolder.c_str(), &startup, &info))
    return EnsureError(ERROR_GEN_FAILURE);
  // Both handles are owned from here on: the thread's closes on return, and the process's does too
  // unless the caller takes it.
  UniqueHandle thread(info.hThread);
  UniqueHandle started(info.hProcess);
  if (process) *process = std::move(started);
  return 0;
}

}  // namespace vel
