/*
 * Creates a folder path and records each folder that had to be made as a tracked path. The
 * disposition is turned into a track state once, and the callback given to CreateFolderPath
 * applies it to every created step.
 */
#include "items/folder_track.h"

#include "items/tracked_paths.h"
#include "runtime/folder_ops.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// Indexed by FolderDisposition, so the order must follow that enum: 2 gives kTrackKept. The range
// check in TrackFolderPath keeps the index within the table.
constexpr int32_t kStateOfDisposition[] = {kTrackOwned, kTrackTemporary, kTrackKept};

DWORD Failed(const std::wstring& path, DWORD error) {
  TraceFormat(kTraceFolderFailed, path.c_str(), static_cast<unsigned long>(error));
  return error;
}

}  // namespace

DWORD TrackFolderPath(SetupDatabase& db, const std::wstring& path, uint32_t disposition) {
  if (path.empty() || disposition > kFolderKept) return Failed(path, ERROR_INVALID_PARAMETER);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    TraceFormat(kTraceFolderStepFailed, path.c_str(), kFolderStepNotAFolder);
    return Failed(path, ERROR_FILE_EXISTS);
  }
  int32_t state = kStateOfDisposition[disposition];
  // Steps that are neither created nor negative are ignored. Folders recorded before a later step
  // fails stay tracked.
  DWORD error = CreateFolderPath(path, kFolderCreate, [&db, state](const std::wstring& step, int code) {
    if (code == kFolderStepCreated) {
      // A folder that cannot be recorded still exists; it is only left behind.
      if (Record* tracked = TrackPath(db, step, kTrackedFolder)) SetTrackState(*tracked, state);
      TraceArgs(kTraceFolderCreated, step.c_str());
    } else if (code < 0) {
      TraceFormat(kTraceFolderStepFailed, step.c_str(), code);
    }
  });
  return error ? Failed(path, error) : 0;
}

}  // namespace vel
