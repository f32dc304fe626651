/*
 * Creates the folder of one record and notes the result in its InstallState. The record's removal
 * code and flags choose the disposition, and TrackFolderPath does the work on disk.
 */
#include "items/folder_create.h"

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/action_host.h"
#include "items/folder_records.h"
#include "items/folder_track.h"
#include "runtime/system_error_text.h"

namespace vel {

DWORD CreateFolderItem(SetupDatabase& db, Record& folder) {
  const std::wstring& path = Get(folder, rec::fldr::FolderPath);
  uint32_t disposition = kFolderKept;
  // The temporary flag counts only with a nonzero RemoveAction; with 0 the folder is kept even if
  // the flag is set.
  if (Get(folder, rec::insi::RemoveAction) != 0) {
    disposition = (Get(folder, rec::fldr::FolderFlags) & kFolderFlagTemporary) ? kFolderTemporary : kFolderOwned;
  }
  DWORD error = TrackFolderPath(db, path, disposition);
  if (error == 0) {
    // Also reached when the folder existed already, so this state does not prove that the run made
    // it.
    SetInstallState(folder, kItemInstalledNew);
    return 0;
  }
  ShowHostMessageBox(nullptr, MB_ICONERROR | MB_OK, IDOK, kStringFolderNotCreated, path.c_str(),
                     static_cast<unsigned long>(error), SystemErrorText(error));
  SetInstallState(folder, kItemFailed);
  return error;
}

DWORD CreateFolderById(SetupDatabase& db, uint64_t folderId) {
  Record* folder = folderId ? FindRecord(db, folderId, rec::fldr::kTag) : nullptr;
  return folder ? CreateFolderItem(db, *folder) : ERROR_PATH_NOT_FOUND;
}

}  // namespace vel
