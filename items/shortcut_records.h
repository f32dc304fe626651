#pragma once
// Shortcuts ("shct" install items): a shell link file named ShortcutName in
// the folder of FolderRef, pointing at LinkTarget. ShortcutPath is computed
// once and saved, so a removal finds the shortcut where it was made even
// when the folder's symbol has changed since. An existing shortcut in the
// way is set aside as ShortcutPath + "._rb" (SetAsidePath) until the run is
// committed or rolled back.
//
// Any positive InstallAction creates the shortcut, any negative RemoveAction
// removes it. InstallState: 1 created, 0 removed, -1 failed.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "items/item_records.h"
#include "runtime/ptr_list.h"

namespace vel {

// ShortcutFlags bit 0: the shortcut runs its target as administrator.
inline constexpr uint32_t kShortcutRunAsAdministrator = 0x1;

// The suffix of a set-aside shortcut.
inline constexpr wchar_t kShortcutSetAsideSuffix[] = L"._rb";

// Run-time fields of a shortcut (SetAsidePath is the item's own).
struct ShortcutRuntime : ItemRuntime {
  Record* folder = nullptr;  // FolderRef, resolved when the database is indexed
};
ShortcutRuntime& ShortcutFields(Record& shortcut);

// A target with ":" at its third character or later (a scheme): no file to
// check, no default working folder. "C:\..." is not URL-like.
bool IsUrlLikeTarget(const std::wstring& target);

// Without a folder (or one without a FolderPath): trace 0x7C02B "%s|%I64X"
// (name, folder id) and 0. Otherwise, when ShortcutPath is empty or
// InstallState below 1: LinkTarget expanded in place, and ShortcutPath =
// FolderPath, "\", the expanded name in the run's language and ".lnk",
// cleaned as a file path (wildcards included); trace 0x70004 (name, path).
// Then 1.
int ResolveShortcutPath(SetupDatabase& db, Record& shortcut);

// Creates the shortcut: ResolveShortcutPath; an empty LinkTarget is nothing
// to do (0); a target that is not URL-like and does not exist skips the
// shortcut (trace 0x72031 (path, target), 0, state unchanged). Then the link
// object gets the target, ShowCommand, the arguments, the working folder
// (empty: the target's folder, stored), the description, the icon (the
// TargetPath of IconFileRef's file record, with IconIndex) and the run-as
// flag; the folder is created (CreateFolderById); an existing shortcut is
// set aside; the shortcut joins changed; the link is saved (when the shell
// saved it as ".pif" or ".url" instead, that becomes ShortcutPath). Success:
// InstallState 1, trace 0x74016 (path, target, arguments), 0. Failure:
// InstallState -1, trace 0x7C00F "%s|%s|0x%08lX", the HRESULT (3 when there
// is no path to save to).
DWORD CreateShortcut(SetupDatabase& db, Record& shortcut, PtrList<Record>& changed);

// Moves an existing shortcut at ShortcutPath out of the way to its "._rb"
// name, deleting an older set-aside copy first. True (and SetAsidePath set)
// when it was moved; otherwise the move's error in *error.
bool SetShortcutAside(Record& shortcut, DWORD* error);

}  // namespace vel
