#pragma once
// Product registration: the commit step of action a106. A committed
// installation writes the uninstall entry of the Windows list of installed
// programs under the product key (411 UninstallRegPath, in the product key's
// registry view, see product_state.h), remembers the archive path and the
// option selections, and enters an add-on into its main product's "AddOns"
// list; a committed removal takes all of that away again. Registration never
// fails the installation: every registry failure is traced and ends only the
// step that met it.
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "containers/object_store.h"
#include "engine/action_handlers.h"

namespace vel {

// a106's Commit slot: commits the component selection (ComponentInstalled =
// RunAction, StateIfFalse = Selection); then in modes 1, 4 and 5
// WriteUninstallEntry, SaveArchivePath and SaveComponentStates, in mode 2
// RemoveProductRegistration, in mode 3 nothing more. Always 0.
int32_t CommitRegistration(Record& action, SetupDatabase& db, const EventBlock* context);

// With any of ProductFlags bits 0, 1 and 9: opens or creates the product key
// (failure: trace 0x7C003 "%s|%lu" with the key path and the error, return
// it), writes the command values "UninstallString" (bit 0, "/remove /q0"),
// "QuietUninstallString" (bit 1, "/remove /q") and "ModifyPath" (bit 9,
// "/q0"), then the DWORD values "Version" (major << 24 | (minor & 0xFF) << 16
// | build), "VersionMajor", "VersionMinor", "EstimatedSize" (InstallTotal in
// kilobytes, rounded, at most 0xFFFFFFFF), "Language" (UiLanguage) and
// "TSAware" (1), then the UninstallValues entries (name=value, separated by
// 0x1F, the value expanded; "DisplayName" gets " [user]" when InstallScope is
// 1). The first value that fails ends the step with its error (a failed
// DWORD or UninstallValues write is traced 0x7C004 "%s\%s|%lu"). Then, for an
// add-on (bit 7), its value under the main product's "AddOns"
// (RegisterAddOn). 0 or the first error.
DWORD WriteUninstallEntry(SetupDatabase& db);

// Writes the string value name = the cached setup program's path in double
// quotes, a blank and the arguments. 3 when CachedSetupPath is empty. Traces
// 0x74003 "%s\%s|%s" (key path, name, text) or 0x7C004 "%s\%s|%lu" (key path,
// name, error).
DWORD WriteCommandValue(HKEY key, const std::wstring& keyPath, const wchar_t* name, const wchar_t* arguments);

// Opens the product key for reading, writing and deletion (failure: trace
// 0x7C003, return the error); with KeepMarkedItems (/u) deletes only its
// subkey "States" (trace 0x74004 "%s|%s|%lu": key path, "States", result),
// otherwise every subkey; deletes every value; deletes the key from its
// parent, where it stays while subkeys such as "AddOns" remain (trace
// 0x74004 with the parent path, the key name and the result; a parent that
// does not open traces 0x7C003 and gives its error). Then an add-on takes
// itself out of its main product's "AddOns" (UnregisterAddOn). 0 otherwise.
// A product key that is not IsSingleUninstallKey is left alone: trace
// 0x7C0F3 "%s", 123.
DWORD RemoveProductRegistration(SetupDatabase& db);

// Whether path names one key right below a key named "Uninstall" (not
// empty or blank, not "." or "..", at most 255 characters): the only key the
// registration writes, empties and deletes.
bool IsSingleUninstallKey(const std::wstring& path);

// The binding of a106 (Commit = CommitRegistration; Execute, in modes 1, 4
// and 5 with an uninstall entry to write, refuses a product key that is not
// IsSingleUninstallKey: trace 0x7C0F3 "%s", an always fatal failure, -3)
// for BindActionHandlerList.
std::span<const ActionBinding> RegistrationActionBindings();

}  // namespace vel
