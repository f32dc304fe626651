#pragma once
// The Authenticode signature test of a file.
#include <windows.h>

namespace vel {

// WinVerifyTrust (generic verify, no revocation checks) of "wintrust.dll";
// noUi selects WTD_UI_NONE, else WTD_UI_NOGOOD. Returns its result (0 =
// trusted); for TRUST_E_NOSIGNATURE the thread's last-error value, which
// tells why there is none. The error of the failed binding when the library
// or the function is missing.
LONG VerifyFileSignature(const wchar_t* path, bool noUi);

}  // namespace vel
