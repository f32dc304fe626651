/*
 * Asks WinVerifyTrust about one file in two calls on the same WINTRUST_DATA: the first verifies,
 * the second closes the state the first opened. Binding looks the function up, and when that fails
 * VerifyFileSignature returns the lookup's error instead of a verdict.
 */
#include "runtime/file_signature.h"

#include <wintrust.h>

#include "runtime/system_library.h"

namespace vel {
namespace {

using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

// WINTRUST_ACTION_GENERIC_VERIFY_V2
constexpr GUID kGenericVerifyV2 = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

struct TrustBinding {
  DWORD error = 0;
  WinVerifyTrustFn verify = nullptr;
};

const TrustBinding& Binding() {
  // Initialised once, on the first call, even with several threads; a failed binding is kept as
  // well and not tried again.
  static const TrustBinding binding = [] {
    TrustBinding b;
    if (HMODULE wintrust = LoadSystemLibrary(L"wintrust.dll", kLibInSystemFolder, &b.error))
      b.verify = ResolveExportAs<WinVerifyTrustFn>(wintrust, "WinVerifyTrust", &b.error);
    return b;
  }();
  return binding;
}

}  // namespace

LONG VerifyFileSignature(const wchar_t* path, bool noUi) {
  const TrustBinding& binding = Binding();
  if (!binding.verify) return static_cast<LONG>(binding.error);

  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = noUi ? WTD_UI_NONE : WTD_UI_NOGOOD;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = kGenericVerifyV2;
  // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust that no interactive user is present.
  HWND window = noUi ? static_cast<HWND>(INVALID_HANDLE_VALUE) : nullptr;

  LONG result = binding.verify(window, &action, &data);
  if (result == TRUST_E_NOSIGNATURE) {
    // The last-error value names the reason (no signature, unknown form, no
    // provider). A zero there must not turn an unsigned file into a trusted one.
    LONG reason = static_cast<LONG>(GetLastError());
    if (reason != 0) result = reason;
  }
  // The closing call may change the last-error value, so the one from before it is put back for
  // the caller.
  DWORD keep = GetLastError();
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  binding.verify(window, &action, &data);
  SetLastError(keep);
  return result;
}

}  // namespace vel
