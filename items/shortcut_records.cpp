/*
 * Works out where a shortcut belongs, moves an existing one out of the way and creates the new
 * one. CreateShortcut drives the sequence: it resolves the path, checks the target, fills a
 * ShellLinkWriter and only then changes the disk. Its outcome stays in the record as path, state,
 * effect and set-aside name, which a later commit or rollback relies on.
 */
#include "items/shortcut_records.h"

#include "containers/localized_text.h"
#include "containers/resource_strings.h"
#include "items/folder_create.h"
#include "items/shortcut_link.h"
#include "runtime/file_ops.h"
#include "runtime/path_parts.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// The extensions the shell may have saved the link with instead.
constexpr const wchar_t* kOtherLinkExtensions[] = {L".pif", L".url"};

// The language is chosen before expanding, so only the chosen text has its variables replaced.
std::wstring Localized(SetupDatabase& db, const LocalizedText& text) {
  return ExpandToString(db, LocalizedTextFor(text, RunLanguage()));
}

// Callers pass a failed HRESULT or ERROR_PATH_NOT_FOUND (3), so the value returned is not 0 and
// CreateShortcut can hand it on as its own failure.
DWORD Failed(Record& shortcut, HRESULT result) {
  SetInstallState(shortcut, kItemFailed);
  TraceFormat(kTraceShortcutFailed, Get(shortcut, rec::shct::ShortcutPath).c_str(),
              Get(shortcut, rec::shct::LinkTarget).c_str(), static_cast<unsigned long>(result));
  return static_cast<DWORD>(result);
}

std::wstring TargetFolder(const std::wstring& target) {
  std::wstring folder = target;
  CutToParent(folder);
  return folder;
}

}  // namespace

ShortcutRuntime& ShortcutFields(Record& shortcut) { return ItemFieldsAs<ShortcutRuntime>(shortcut); }

bool IsUrlLikeTarget(const std::wstring& target) { return target.find(L':', 2) != std::wstring::npos; }

int ResolveShortcutPath(SetupDatabase& db, Record& shortcut) {
  Record* folder = ShortcutFields(shortcut).folder;
  // Returns before anything in the record changes, so a path saved earlier stays usable for a
  // removal.
  if (!folder || Get(*folder, rec::fldr::FolderPath).empty()) {
    const std::wstring& name = LocalizedTextFor(Get(shortcut, rec::shct::ShortcutName), RunLanguage());
    TraceFormat(kTraceShortcutFolderMissing, name.c_str(), Get(shortcut, rec::shct::FolderRef));
    return 0;
  }
  if (Get(shortcut, rec::shct::ShortcutPath).empty() || InstallStateOf(shortcut) < 1) {
    ExpandInPlace(db, Mutable(shortcut, rec::shct::LinkTarget));
    std::wstring name = Localized(db, Get(shortcut, rec::shct::ShortcutName));
    // Folder "C:\Menu" and name "My App" give "C:\Menu\My App.lnk".
    std::wstring path = JoinPath(Get(*folder, rec::fldr::FolderPath), name, L".lnk");
    // Wildcards too: the path is later a pattern for the deletion of what it names.
    SanitizePath(path, kSanitizeName);
    TraceArgs(kTraceShortcutResolved, name.c_str(), path.c_str());
    Set(shortcut, rec::shct::ShortcutPath, std::move(path));
  }
  return 1;
}

bool SetShortcutAside(Record& shortcut, DWORD* error) {
  const std::wstring& path = Get(shortcut, rec::shct::ShortcutPath);
  std::wstring aside = path + kShortcutSetAsideSuffix;
  // MoveFileW fails when the new name exists, so a copy left from before has to go first.
  DeleteFileChecked(aside);
  if (!MoveFileW(path.c_str(), aside.c_str())) {
    if (error) *error = GetLastError();
    return false;
  }
  // Set only after the move succeeded: a name here means that there is a copy to restore or
  // delete.
  ShortcutFields(shortcut).SetAsidePath = std::move(aside);
  if (error) *error = 0;
  return true;
}

DWORD CreateShortcut(SetupDatabase& db, Record& shortcut, PtrList<Record>& changed) {
  ResolveShortcutPath(db, shortcut);
  const std::wstring& target = Get(shortcut, rec::shct::LinkTarget);
  // Checked after resolving, because the expansion can change the target.
  if (target.empty()) return 0;
  const bool urlLike = IsUrlLikeTarget(target);
  if (!urlLike && !FileExists(target)) {
    TraceArgs(kTraceTargetMissing, Get(shortcut, rec::shct::ShortcutPath).c_str(), target.c_str());
    return 0;
  }
  // Comes after the target checks, so a shortcut without a target is skipped rather than failed,
  // even when it has no path either.
  if (Get(shortcut, rec::shct::ShortcutPath).empty()) return Failed(shortcut, ERROR_PATH_NOT_FOUND);

  ShellLinkWriter writer;
  if (FAILED(writer.Status())) return Failed(shortcut, writer.Status());

  ShellLinkFields fields;
  fields.target = target;
  fields.showCommand = Get(shortcut, rec::shct::ShowCommand);
  fields.arguments = Localized(db, Get(shortcut, rec::shct::Arguments));
  fields.description = Localized(db, Get(shortcut, rec::shct::ShortcutDescription));
  fields.workingDirectory = ExpandToString(db, Get(shortcut, rec::shct::WorkingDirectory));
  if (fields.workingDirectory.empty() && !urlLike) {
    fields.workingDirectory = TargetFolder(target);
    // Stored in the record as well, so that it holds the folder the link was given.
    Set(shortcut, rec::shct::WorkingDirectory, fields.workingDirectory);
  }
  if (Record* icon = FindRecord(db, Get(shortcut, rec::shct::IconFileRef), rec::file::kTag)) {
    fields.iconPath = Get(*icon, rec::file::TargetPath);
    fields.iconIndex = Get(shortcut, rec::shct::IconIndex);
  }
  fields.runAsAdministrator = (Get(shortcut, rec::shct::ShortcutFlags) & kShortcutRunAsAdministrator) != 0;
  HRESULT result = writer.SetFields(fields);
  // Up to here nothing on disk has been changed for the link, so a failure leaves an existing
  // shortcut in place and needs no entry in changed.
  if (FAILED(result)) return Failed(shortcut, result);

  // A folder that cannot be created has shown its message; the save fails then.
  CreateFolderById(db, Get(shortcut, rec::shct::FolderRef));
  // The result is ignored, since having no shortcut to move is no failure.
  SetShortcutAside(shortcut, nullptr);
  // Effect and the entry in changed are set before the save, so that after a failed save a
  // rollback still restores the shortcut set aside above.
  ShortcutFields(shortcut).Effect = ItemEffect::kCreated;
  changed.Append(&shortcut);

  // A reference to the record's own field: assigning another name below also changes the path that
  // rollback and removal use.
  std::wstring& path = Mutable(shortcut, rec::shct::ShortcutPath);
  result = writer.Save(path);
  if (FAILED(result)) return Failed(shortcut, result);
  if (!FileExists(path)) {
    for (const wchar_t* extension : kOtherLinkExtensions) {
      // For "My App.lnk" this tries "My App.pif", then "My App.url". When neither exists the path
      // keeps ".lnk" and the shortcut still counts as created.
      std::wstring other = ReplaceExtension(path, extension);
      if (FileExists(other)) {
        path = std::move(other);
        break;
      }
    }
  }
  SetInstallState(shortcut, kItemInstalledNew);
  TraceArgs(kTraceShortcutCreated, path.c_str(), target.c_str(), fields.arguments.c_str());
  return 0;
}

}  // namespace vel
