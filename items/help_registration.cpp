/*
 * Splits a help file's path into folder and name, enters or deletes the matching value, and can
 * put back what was found there. RegisterHelpFile fills a HelpChange from scratch; UndoHelpChange
 * needs that record and the same path, so the caller has to keep both between the two calls.
 */
#include "items/help_registration.h"

#include "items/registry_keys.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr wchar_t kHelpKey[] = L"Software\\Microsoft\\Windows\\Help";
constexpr wchar_t kHelpKeyPath[] = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help";

// Install and undo pass create; a removal opens only what exists, so it leaves no new empty key
// behind.
UniqueKey OpenHelpKey(bool create) {
  HKEY key = nullptr;
  const LSTATUS status =
      create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHelpKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
             : RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHelpKey, 0, KEY_READ | KEY_WRITE, &key);
  if (status != ERROR_SUCCESS) {
    TraceFormat(kTraceHelpKeyFailed, kHelpKey, static_cast<unsigned long>(status));
    return UniqueKey();
  }
  return UniqueKey(key);
}

bool Install(HKEY key, const std::wstring& name, const std::wstring& folder, HelpChange& change) {
  change.before = SaveValue(key, name.c_str());
  const LSTATUS status = WriteText(key, name.c_str(), folder);
  TraceFormat(kTraceHelpFileEntered, folder.c_str(), static_cast<unsigned long>(status));
  change.changed = status == ERROR_SUCCESS;
  return change.changed;
}

void Remove(HKEY key, const std::wstring& path, const std::wstring& name, const std::wstring& folder,
            HelpChange& change) {
  SavedValue current = SaveValue(key, name.c_str());
  // Case is ignored, so data C:\Help matches the folder c:\help. On an absent or differing value
  // change stays untouched, and the undo then does nothing.
  if (!current.present || _wcsicmp(current.data.c_str(), folder.c_str()) != 0) return;
  const LSTATUS status = RegDeleteValueW(key, name.c_str());
  TraceFormat(kTraceHelpFileRemoved, path.c_str(), static_cast<unsigned long>(status));
  if (status != ERROR_SUCCESS) return;
  change.changed = true;
  change.before = std::move(current);
}

}  // namespace

bool RegisterHelpFile(const std::wstring& path, bool install, HelpChange& change) {
  change = HelpChange{};
  std::wstring folder = path;
  std::wstring name;
  CutToParent(folder, &name);
  // Has to be asked before OpenHelpKey creates the key: afterwards nothing would be missing and
  // the undo could not tell which keys to delete.
  if (install) change.createdKey = FirstMissingKey(TextView(kHelpKeyPath), kRegViewOnly64);
  UniqueKey key = OpenHelpKey(install);
  if (!key) return !install;
  if (install) return Install(key.get(), name, folder, change);
  Remove(key.get(), path, name, folder, change);
  return true;
}

void UndoHelpChange(const std::wstring& path, const HelpChange& change) {
  if (!change.changed) return;
  std::wstring folder = path;
  std::wstring name;
  CutToParent(folder, &name);
  UniqueKey key = OpenHelpKey(true);
  if (!key) return;
  RestoreValue(key.get(), name.c_str(), change.before);
  // The handle is closed first because Windows keeps a deleted key alive until its last handle is
  // closed.
  key.reset();
  // Keys this run created for the entry go with it, while they are empty.
  if (!change.createdKey.empty())
    DeleteCreatedKeys(TextView(kHelpKeyPath), TextView(change.createdKey), kReportedView64);
}

}  // namespace vel
