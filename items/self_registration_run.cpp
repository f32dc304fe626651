#include <string>

#include "items/self_registration.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"

namespace vel {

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
  const DWORD waited = WaitForSingleObject(owner.get(), kRegistrationWaitMs);
  if (waited != WAIT_OBJECT_0) return waited == WAIT_TIMEOUT ? WAIT_TIMEOUT : GetLastError();
  DWORD code = 0;
  if (!GetExitCodeProcess(owner.get(), &code)) return GetLastError();
  return code;
}

}  // namespace vel
