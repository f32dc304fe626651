/*
 * Writes, deletes and restores the App Paths entry of an installed program. RegisterAppPath and
 * UnregisterAppPath each start from an empty AppPathChange and record in it the key, the registry
 * view and the two values found before touching them. UndoAppPathChange works from that record
 * alone, so the caller must keep it until a rollback is no longer possible.
 */
#include "items/app_path_registration.h"

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "items/registry_keys.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr wchar_t kAppPathsKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr wchar_t kPathValue[] = L"Path";
constexpr uint32_t kPerUserAppPaths = 1u << 8;  // PerUserMask bit

// Takes the path by value because CutToParent shortens its argument; the part cut off arrives in
// name.
std::wstring FileNameOf(std::wstring path) {
  std::wstring name;
  CutToParent(path, &name);
  return name;
}

std::wstring AppPathsKey(SetupDatabase& db) {
  const bool perUser = db.product && (Get(*db.product, rec::inst::PerUserMask) & kPerUserAppPaths) != 0;
  return std::wstring(perUser ? L"HKEY_CURRENT_USER" : L"HKEY_LOCAL_MACHINE") + kAppPathsKey;
}

void SaveEntry(HKEY key, AppPathChange& change) {
  change.before = SaveValue(key, nullptr);
  change.beforePath = SaveValue(key, kPathValue);
}

void WriteEntry(HKEY key, const std::wstring& path, const std::wstring& pathText) {
  WriteText(key, nullptr, path);
  // An entry that already existed may carry a "Path" value from before, which would otherwise stay
  // beside the new default value.
  if (pathText.empty())
    RegDeleteValueW(key, kPathValue);
  else
    WriteText(key, kPathValue, pathText);
}

}  // namespace

bool RegisterAppPath(SetupDatabase& db, const std::wstring& path, const std::wstring& pathText,
                     AppPathChange& change) {
  change = AppPathChange{};
  change.key = AppPathsKey(db) + L"\\" + FileNameOf(path);
  // Has to come before CreateRegKey: once the key exists nothing is missing, and the undo could no
  // longer tell a new entry from an old one.
  change.createdKey = FirstMissingKey(TextView(change.key), kRegViewAuto);
  UniqueKey key;
  if (CreateRegKey(TextView(change.key), TextView(), kRegViewAuto, KEY_READ | KEY_WRITE, key, nullptr, &change.view))
    return false;
  SaveEntry(key.get(), change);
  WriteEntry(key.get(), path, pathText);
  change.changed = true;
  TraceArgs(kTraceAppPathWritten, path.c_str(), pathText.c_str());
  return true;
}

bool UnregisterAppPath(SetupDatabase& db, const std::wstring& path, AppPathChange& change) {
  change = AppPathChange{};
  const std::wstring name = FileNameOf(path);
  change.key = AppPathsKey(db) + L"\\" + name;
  UniqueKey parent;
  // Opening the parent settles the view; the entry is then read and deleted in that same view.
  if (OpenRegKey(TextView(AppPathsKey(db)), TextView(), kRegViewAuto, KEY_ALL_ACCESS | DELETE, parent,
                 &change.view))
    return false;
  UniqueKey entry;
  // When the entry does not open, both saved values stay at their defaults and the deletion still
  // runs. The return value is true either way; change.changed tells whether a key was deleted.
  if (OpenRegKey(TextView(change.key), TextView(), change.view == kReportedView32 ? kRegViewOnly32 : kRegViewOnly64,
                 KEY_READ, entry, nullptr) == 0)
    SaveEntry(entry.get(), change);
  // Windows keeps a deleted key until its last handle closes, so this one is closed first.
  entry.reset();
  change.changed = RegDeleteKeyExW(parent.get(), name.c_str(), ViewBits(change.view), 0) == ERROR_SUCCESS;
  TraceArgs(kTraceAppPathRemoved, path.c_str());
  return true;
}

void UndoAppPathChange(const AppPathChange& change) {
  if (!change.changed) return;
  // Uses the recorded view rather than the automatic choice, so the undo reaches the same key the
  // change did. For an unregistered entry the call below creates the key again.
  const int32_t view = change.view == kReportedView32 ? kRegViewOnly32 : kRegViewOnly64;
  UniqueKey key;
  if (CreateRegKey(TextView(change.key), TextView(), view, KEY_READ | KEY_WRITE, key, nullptr, nullptr)) return;
  RestoreValue(key.get(), nullptr, change.before);
  RestoreValue(key.get(), kPathValue, change.beforePath);
  key.reset();
  // An entry this run created goes with the keys made for it.
  if (!change.createdKey.empty()) DeleteCreatedKeys(TextView(change.key), TextView(change.createdKey), change.view);
}

}  // namespace vel
