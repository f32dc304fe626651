#pragma once
// Registration of installed files with the system: DLLs through their own
// DllRegisterServer / DllUnregisterServer, executable COM servers through
// "/RegServer" / "/UnregServer", fonts through the font table and the Fonts
// key (font_registration.h). a125 registers the installed files in
// ascending RegistrationOrder, a126 unregisters the files that the removal
// takes away in descending order. Each action remembers which files it
// changed, so that its rollback undoes exactly that: a failed installation
// unregisters what a125 registered, a rolled-back removal registers again
// what a126 unregistered. While a file waits to be replaced at the next
// restart, a125 registers nothing and asks for the run with "/register" after
// it.
#include <windows.h>

#include <span>

#include "engine/action_handlers.h"

namespace vel {

struct Record;

// RegistrationKind values the runtime carries out.
enum FileRegistrationKind : int32_t {
  kRegisterNone = 0,
  kRegisterDll = 1,     // in process: LoadLibrary and the DLL's own entry
  kRegisterServer = 3,  // the executable itself with "/RegServer"
  kRegisterFont = 4,    // the font table and the Fonts key
};

// How long a COM server may take to register itself.
inline constexpr DWORD kRegistrationWaitMs = 30000;

// Registers (install) or unregisters the file at path as kind; 0 on success,
// else the failing HRESULT, exit code or Windows error.
DWORD RunFileRegistration(const std::wstring& path, int32_t kind, bool install);

std::span<const ActionBinding> SelfRegistrationBindings();
DWORD BindSelfRegistrationActions();

}  // namespace vel
