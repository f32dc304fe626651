#pragma once
// Another product's uninstall entry, read the one way that removing it and
// repairing an add-on share: which kind of setup installed it, its command,
// and that command made fit for a run without questions.
#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime/handles.h"

namespace vel {

struct SetupDatabase;

// Who installed the product, from its entry's "WindowsInstaller" and
// "VelVersion" values.
enum class UninstallerKind { Other, WindowsInstaller, ThisSystem };
// Which command is wanted of it.
enum class UninstallVariant { Removal, Repair };

struct UninstallEntry {
  UninstallerKind kind = UninstallerKind::Other;
  bool quietCommand = false;  // the command is the entry's "QuietUninstallString"
  std::wstring command;       // expanded; empty: the entry yields none
  std::wstring displayName;
};

// UninstallFlags of a210.
enum UninstallFlagBits : uint32_t {
  kUninstallAskFirst = 0x1,         // ask the user before removing
  kUninstallNoUpdateRemoval = 0x2,  // do not add " /u" (the removal takes every item)
};

// "VelVersion" from which an entry counts as this system's, and below which
// its cache folder has the older name.
inline constexpr DWORD kVelVersionOwn = 3000;
inline constexpr DWORD kVelVersionCurrentCache = 7000;

// Opens the entry named productKey below the uninstall key: under
// HKEY_CURRENT_USER for a product whose InstallScope is 1, else under
// HKEY_LOCAL_MACHINE. False when it does not open (not installed).
bool OpenUninstallEntry(SetupDatabase& db, const std::wstring& productKey, UniqueKey& key);

// The entry's kind, command ("QuietUninstallString" when not empty, else
// "UninstallString"; when both are empty, built for a Windows Installer
// package or a setup of this system) and "DisplayName". Traces 0x74044 with
// the key and the command; false after 0x7A009 when there is no command.
bool ReadUninstallCommand(SetupDatabase& db, HKEY entry, const std::wstring& productKey, UninstallVariant variant,
                          UninstallEntry& out);

// The removal command of an entry: with extra arguments (expanded) just
// those appended; otherwise for a setup of this system " /remove" unless
// there, " /u" unless noUpdateRemoval, and " /q2" (quiet level 2 or more) or
// " /q"; for a Windows Installer package "/I" becomes "/x" and " /q" follows.
std::wstring RemovalCommand(const UninstallEntry& entry, const std::wstring& extraArguments, bool noUpdateRemoval,
                            uint32_t quietLevel);

// The repair command: for a Windows Installer package the letter after the
// first "/I" or "/x" becomes "f" and " /q" follows; for a setup of this
// system every " /remove" becomes " /repair" (appended when there is none),
// then " /q2" or " /q"; any other command stays as it is.
std::wstring RepairCommand(const UninstallEntry& entry, uint32_t quietLevel);

// Whether the removal can run without the user: a setup of this system, a
// Windows Installer package, a quiet command, or extra arguments that the
// package gives for it.
bool RunsSilently(const UninstallEntry& entry, const std::wstring& extraArguments);

}  // namespace vel
