#pragma once
// The "runas" verb on Windows XP and Windows Server 2003 asks in a dialog
// whether to run the program as the current user (with a restricted token)
// or as another user; the current user is preselected, which would start the
// program without the rights it was meant to get. While ShellExecuteExW runs,
// a hook of the calling thread switches that dialog to the other user's
// account and puts the focus into the credential control. Later systems show
// an elevation prompt instead and get no hook.
#include <windows.h>

#include <string>

#include "runtime/handles.h"

namespace vel {

// Whether the system of the block shows that dialog: platform NT, major
// version 5, minor version not 0 (Windows 2000 has no such dialog).
bool RunAsNeedsCredentialHook(const OSVERSIONINFOEXW& version);

// The hook for one shell call with the verb; empty when the verb is not
// "runas" or the running system does not need it.
UniqueHook HookRunAsDialog(const std::wstring& verb);

}  // namespace vel
