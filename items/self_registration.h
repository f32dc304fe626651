#pragma once
// Registration of installed files with the system: DLLs and type libraries
// through the registration tool the package carries (registration_tools.h),
// executable COM servers through "/RegServer" / "/UnregServer", fonts
// through the font table and the Fonts key (font_registration.h), help files
// in the help index (help_registration.h) and App Paths entries
// (app_path_registration.h). a125 registers the installed files in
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
  kRegisterNone = 0,         // only the tool's install command (FileFlags bit 5)
  kRegisterDll = 1,          // the tool with "/r" and "/u"
  kRegisterTypeLibrary = 2,  // the tool with "/t" and "/x"
  kRegisterServer = 3,       // the executable itself with "/RegServer"
  kRegisterFont = 4,         // the font table and the Fonts key
  kRegisterHelp = 5,         // the help index
};

// FileFlags bit 2: the file gets an App Paths entry.
inline constexpr uint32_t kFileAppPath = 1u << 2;

// How long a COM server may take to register itself.
inline constexpr DWORD kRegistrationWaitMs = 30000;

// Runs program with the arguments in the folder of target and waits for it
// at most kRegistrationWaitMs: its exit code, else the Windows error.
DWORD RunRegistrationProgram(const std::wstring& program, const std::wstring& arguments, const std::wstring& target);

std::span<const ActionBinding> SelfRegistrationBindings();
DWORD BindSelfRegistrationActions();

}  // namespace vel
