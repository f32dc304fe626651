/*
 * Splits off the file-system part of a removal: a record is checked for fitness, its input is
 * copied into a RemovalProbe, and the probe then decides and renames the file. ProbeRemoval and
 * UndoRemovalProbe work from that struct alone, without the record. PrepareRemovalProbe must come
 * first because it resets the struct, and an undo relies on the moved and aside values that
 * ProbeRemoval left.
 */
#include "items/file_remove_ahead.h"

#include <algorithm>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "items/file_info.h"
#include "items/file_paths.h"
#include "items/file_place.h"
#include "items/file_protection.h"
#include "items/item_records.h"
#include "runtime/ordered_work.h"
#include "runtime/string_compare.h"

namespace vel {
namespace {

constexpr int32_t kRemoveRestoreBackup = -4;
constexpr uint32_t kNotSplittableFlags = kFileShared | kFileNoSetAside | kFileTemporary | kFileLocalMade;
constexpr size_t kFewFiles = 64;
// The file operations go through Wine's one server thread: more workers
// only wait for it.
constexpr uint32_t kMostWorkers = 4;

bool EndsWithIgnoreCase(const std::wstring& text, std::wstring_view suffix) {
  // The size test comes first, as the subtraction would wrap around for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() &&
         EqualIgnoreCase(std::wstring_view(text).substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool RemovalSplittable(const SetupDatabase& db, Record& file) {
  const int32_t code = RequestedAction(file);
  if (code > -1 || code < -3) return false;
  if (Get(file, rec::insi::RemoveAction) == kRemoveRestoreBackup) return false;
  if (Get(file, rec::file::FileFlags) & kNotSplittableFlags) return false;
  if (FindRecord(db, Get(file, rec::file::TrackedRef), rec::fsta::kTag)) return false;
  if (!ItemFields(file).SetAsidePath.empty()) return false;
  const std::wstring& target = Get(file, rec::file::TargetPath);
  // A pattern names no single file to rename; the suffix test ignores case, so "A.HLP" is refused
  // too.
  return !target.empty() && target.find_first_of(L"*?") == std::wstring::npos &&
         !EndsWithIgnoreCase(target, L".hlp") && !EndsWithIgnoreCase(target, L".ocx");
}

void PrepareRemovalProbe(Record& file, RemovalProbe& probe) {
  probe = RemovalProbe{};
  probe.target = Get(file, rec::file::TargetPath);
  probe.code = RequestedAction(file);
  probe.installedNew = InstallStateOf(file) == kItemInstalledNew;
}

void ProbeRemoval(RemovalProbe& probe) {
  probe.probed = true;
  FileInfo existing{};
  DWORD probeError = 0;
  switch (probe.code) {
    case -1:
      probeError = FileTimesFromDisk(probe.target, existing);
      // Unreadable times count as a removal here, but the error later becomes
      // INVALID_FILE_ATTRIBUTES, so nothing is moved.
      probe.remove = probeError != 0 || !ModifiedAfterCreation(existing);
      break;
    case -2:
      probe.remove = probe.installedNew;
      break;
    default:
      probe.remove = true;
      break;
  }
  if (!probe.remove) return;
  // Protection overrules every code, even -3.
  if (IsFileProtected(probe.target)) {
    probe.remove = false;
    return;
  }
  // The times' query told what stands at the target already: no second
  // lookup of the same name.
  DWORD attributes = existing.attributes;
  // Only code -1 filled existing; the other codes must ask for the attributes here.
  if (probe.code != -1) {
    attributes = GetFileAttributesW(probe.target.c_str());
  } else if (probeError != 0) {
    attributes = INVALID_FILE_ATTRIBUTES;
  }
  probe.plain = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!probe.plain) return;
  probe.aside = probe.target + kFileSetAsideSuffix;
  // MoveFileW does not replace an existing file, so an older copy survives and shows up as an
  // error.
  if (MoveFileW(probe.target.c_str(), probe.aside.c_str())) {
    probe.moved = true;
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    probe.asideTaken = true;
  } else {
    probe.moveError = error;
  }
}

void UndoRemovalProbe(const RemovalProbe& probe) {
  if (probe.moved) MoveFileW(probe.aside.c_str(), probe.target.c_str());
}

uint32_t RemovalWorkers(size_t files) {
  uint32_t threads = 0;
  // A forced count skips both the file minimum and the cap: 8 gives 8 even for 3 files, 1 gives 0.
  if (ForcedThreads(threads)) return threads > 1 ? threads : 0;
  if (files < kFewFiles) return 0;
  // With 64 files, 8 processors give 4 workers and a single one gives 0.
  threads = std::min(ProcessorCount(), kMostWorkers);
  return threads > 1 ? threads : 0;
}

}  // namespace vel
