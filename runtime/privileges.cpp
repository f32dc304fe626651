#include "runtime/privileges.h"

#include "runtime/handles.h"

namespace vel {

DWORD SetPrivilege(HANDLE token, const wchar_t* name, bool enable) {
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return GetLastError();
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : SE_PRIVILEGE_REMOVED;
  // AdjustTokenPrivileges reports a partial result only through the last-error value.
  SetLastError(0);
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  return GetLastError();
}

DWORD SetProcessPrivilege(const wchar_t* name, bool enable) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return GetLastError();
  UniqueHandle token(raw);
  return SetPrivilege(token.get(), name, enable);
}

bool ExitWindowsChecked(UINT flags, DWORD reason) {
  SetProcessPrivilege(L"SeShutdownPrivilege", true);
  return ExitWindowsEx(flags, reason) != FALSE;
}

}  // namespace vel
