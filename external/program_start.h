#pragma once
// The two ways RunProgram starts a process. Both return the Windows error
// code (0 started) and give the process handle, which may stay empty when
// nothing can be waited for (a document handed to a running program, a
// start through the desktop shell).
#include <windows.h>

#include <string>

#include "external/run_program.h"
#include "runtime/handles.h"

namespace vel {

// CreateProcessW with the show mode, standard input and output redirected
// to the launch's files (a file that cannot be opened is traced and left
// out, its partner then reads or writes "NUL"), the quoted program as
// application name and first word of the command line.
DWORD StartDirect(const ProgramLaunch& launch, const std::wstring& workingFolder, UniqueHandle& process);

// The verb a shell start uses: empty is "open"; "elevate" is "open" with
// administrator rights and "runas" without; "runas" is "open" in a quiet run.
std::wstring ShellVerb(const std::wstring& verb, bool elevated, uint32_t quietLevel);

// ShellExecuteExW (after the desktop shell's own ShellExecute when the
// launch asks for kProgramDesktopShell; when that succeeds there is no handle).
DWORD StartThroughShell(const ProgramLaunch& launch, const std::wstring& workingFolder, UniqueHandle& process);

// The desktop shell's IShellDispatch2::ShellExecute: the program runs as the
// logged-on user, without the setup's elevation. The COM error when the
// desktop's window list or its folder view is not available.
HRESULT StartThroughDesktop(const ProgramLaunch& launch, const std::wstring& workingFolder,
                            const std::wstring& verb);

}  // namespace vel
