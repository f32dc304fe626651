#pragma once
// Token privileges and the checked system restart.
#include <windows.h>

namespace vel {

// Enables or removes a privilege; returns the thread's last-error value after
// AdjustTokenPrivileges, so 1300 (ERROR_NOT_ALL_ASSIGNED) tells that the token
// does not hold it.
DWORD SetPrivilege(HANDLE token, const wchar_t* name, bool enable);
// The same on the process token.
DWORD SetProcessPrivilege(const wchar_t* name, bool enable);

// Enables "SeShutdownPrivilege" and calls ExitWindowsEx; true on success.
bool ExitWindowsChecked(UINT flags, DWORD reason);

}  // namespace vel
