#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "engine/product_host.h"
#include "engine/size_totals.h"
#include "items/assembly_cache.h"
#include "items/file_actions.h"
#include "items/file_backup.h"
#include "items/file_info.h"
#include "items/file_paths.h"
#include "items/file_place.h"
#include "items/file_protection.h"
#include "items/file_remove_ahead.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/shared_dlls.h"
#include "items/tracked_paths.h"
#include "runtime/file_ops.h"
#include "runtime/ordered_work.h"
#include "runtime/path_parts.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr const wchar_t* kHelpCompanions[] = {L".ann", L".bmk", L".ftg", L".fts", L".gid"};
constexpr const wchar_t* kControlCompanions[] = {L".oca"};
// The files of one job of the pool, and the jobs given to it ahead of the
// turn per worker: enough to keep the workers busy while the ordered halves
// run, few hand-overs between the threads.
constexpr size_t kFilesPerBatch = 32;
constexpr size_t kBatchesPerWorker = 2;

bool EndsWithIgnoreCase(const std::wstring& text, std::wstring_view suffix) {
  return text.size() >= suffix.size() && EqualIgnoreCase(std::wstring_view(text).substr(text.size() - suffix.size()),
                                                         suffix);
}

template <size_t N>
void DeleteCompanions(const std::wstring& target, const wchar_t* const (&extensions)[N]) {
  for (const wchar_t* extension : extensions) {
    const std::wstring companion = ReplaceExtension(target, extension);
    const DWORD error = DeleteFileChecked(companion);
    TraceFormat(kTraceCompanionDeleted, companion.c_str(), static_cast<unsigned long>(error));
  }
}

bool ShouldRemove(const Record& file, int32_t code) {
  const std::wstring& target = Get(file, rec::file::TargetPath);
  bool remove = false;
  switch (code) {
    case -1: {
      FileInfo existing{};
      remove = FileTimesFromDisk(target, existing) != 0 || !ModifiedAfterCreation(existing);
      break;
    }
    case -2:
      remove = InstallStateOf(file) == kItemInstalledNew;
      break;
    case -3:
    case -4:
      remove = true;
      break;
    default:
      return false;
  }
  if (!remove) return false;
  // Other products still counting a shared file keep it.
  const uint32_t own = InstallStateOf(file) > 0 ? 1 : 0;
  const uint32_t count = SharedDllCount(file);
  if (count > own) return false;
  return !IsFileProtected(target);
}

bool AssemblyStoreMissing(const Record& file) {
  const uint32_t flags = Get(file, rec::file::FileFlags);
  return ((flags & kFileNeedsSideBySide) && !SideBySideStoreAvailable()) ||
         ((flags & kFileNeedsDotNetCache) && !AssemblyCacheAvailable());
}

void DeleteTarget(SetupDatabase& db, Record& file, Record* tracked, bool setAside) {
  const std::wstring target = Get(file, rec::file::TargetPath);
  if (tracked) {
    DeleteTracked(*tracked);
  } else if (setAside || (!ItemFields(file).SetAsidePath.empty() && !FileExists(target))) {
    // Set aside a moment ago: nothing is left to delete (and no failure to trace).
  } else {
    uint64_t recordId = 0;
    DeleteMatchingFiles(db, target, file.id, &recordId, 0);
    if (recordId) Set(file, rec::file::TrackedRef, recordId);
  }
  if (EndsWithIgnoreCase(target, L".hlp")) DeleteCompanions(target, kHelpCompanions);
  if (EndsWithIgnoreCase(target, L".ocx")) DeleteCompanions(target, kControlCompanions);
  const uint32_t flags = Get(file, rec::file::FileFlags);
  if (flags & kFileLocalMade) {
    const std::wstring local = target + kLocalFileSuffix;
    const DWORD error = DeleteFileChecked(local);
    Set(file, rec::file::FileFlags, flags & ~kFileLocalMade);
    TraceFormat(kTraceLocalDeleted, local.c_str(), static_cast<unsigned long>(error));
  }
}

const wchar_t* FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
}

bool SelectedForRemoval(const Record& file) {
  return ItemSelected(file, ItemDirection::kRemove, true) && !AssemblyStoreMissing(file);
}

std::wstring FoldedPath(std::wstring path) {
  if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// Which selected files are split into a probe (on a worker) and an ordered
// half: those that RemovalSplittable allows and whose target no other file
// of the walk touches (the same target twice, another's companion, ".local",
// set-aside copy or tracked path). A pattern among the targets could match
// any of them: then none is split.
std::vector<bool> SplitPlan(const SetupDatabase& db, const std::vector<Record*>& files) {
  std::vector<bool> split(files.size(), false);
  std::unordered_map<std::wstring, int> uses;
  auto touch = [&uses](const std::wstring& path) { ++uses[FoldedPath(path)]; };
  for (Record* file : files) {
    if (!SelectedForRemoval(*file)) continue;
    const std::wstring& target = Get(*file, rec::file::TargetPath);
    if (target.find_first_of(L"*?") != std::wstring::npos) return split;
    touch(target);
    touch(target + kFileSetAsideSuffix);
    touch(target + kLocalFileSuffix);
    for (const wchar_t* extension : kHelpCompanions) touch(ReplaceExtension(target, extension));
    for (const wchar_t* extension : kControlCompanions) touch(ReplaceExtension(target, extension));
    if (const Record* tracked = FindRecord(db, Get(*file, rec::file::TrackedRef), rec::fsta::kTag)) {
      touch(Get(*tracked, rec::fsta::Path));
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    Record& file = *files[i];
    split[i] = SelectedForRemoval(file) && RemovalSplittable(db, file) &&
               uses[FoldedPath(Get(file, rec::file::TargetPath))] == 1;
  }
  return split;
}

// The files in record order, each in its turn on this thread; the probes of
// the split files ahead of it run on workers (once the protection query is
// bound, so that its trace lines come where a run without workers writes
// them), a batch of files per job: under Wine every hand-over between
// threads is a round trip to the server, which the file operations need
// too. What a probe did for a file whose turn never comes (a cancel) is put
// back.
void RemoveFilesInOrder(SetupDatabase& db, const std::vector<Record*>& files, PtrList<Record>& changed) {
  const std::vector<bool> split = SplitPlan(db, files);
  std::vector<RemovalProbe> probes(files.size());
  size_t splitCount = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!split[i]) continue;
    PrepareRemovalProbe(*files[i], probes[i]);
    ++splitCount;
  }
  const uint32_t workers = RemovalWorkers(splitCount);
  std::unique_ptr<OrderedWork> pool = workers ? std::make_unique<OrderedWork>(workers) : nullptr;
  std::deque<size_t> ahead;  // the first file of each batch given to the pool, oldest first
  size_t next = 0;
  size_t turn = 0;
  for (; turn < files.size(); ++turn) {
    next = std::max(next, turn + 1);
    while (pool && FileProtectionBound() && ahead.size() < workers * kBatchesPerWorker && next < files.size()) {
      std::vector<RemovalProbe*> batch;
      const size_t first = next;
      for (; next < files.size() && batch.size() < kFilesPerBatch; ++next) {
        if (split[next]) batch.push_back(&probes[next]);
      }
      if (batch.empty()) break;
      pool->Submit([batch = std::move(batch)] {
        for (RemovalProbe* probe : batch) ProbeRemoval(*probe);
      });
      ahead.push_back(first);
    }
    // The batch that holds this file, and any before it.
    while (!ahead.empty() && ahead.front() <= turn) {
      pool->CollectOldest();
      ahead.pop_front();
    }
    if (PollCancel(true)) break;
    Record& file = *files[turn];
    if (!SelectedForRemoval(file)) {
      UndoRemovalProbe(probes[turn]);
      continue;
    }
    if (split[turn]) {
      FinishProbedRemoval(db, file, probes[turn], changed);
    } else {
      RemoveFileItem(db, file, changed);
    }
  }
  while (pool && pool->CollectOldest()) continue;
  for (size_t i = turn; i < files.size(); ++i) UndoRemovalProbe(probes[i]);
}

}  // namespace

bool FileRemovalRemoves(const Record& file) {
  const int32_t code = RequestedAction(file);
  if (code == -4 && !Get(file, rec::file::BackupPath).empty()) return false;
  return ShouldRemove(file, code);
}

void RemoveFileItem(SetupDatabase& db, Record& file, PtrList<Record>& changed) {
  const std::wstring target = Get(file, rec::file::TargetPath);
  Record* tracked = FindRecord(db, Get(file, rec::file::TrackedRef), rec::fsta::kTag);
  HostSetStatusItem(FileNameOf(target));
  const int32_t code = RequestedAction(file);
  const std::wstring& backup = Get(file, rec::file::BackupPath);
  if (code == -4 && !backup.empty() && ShouldRemove(file, code)) {
    MakeWritable(target);
    const DWORD error = CopyFileW(backup.c_str(), target.c_str(), FALSE) ? 0 : GetLastError();
    TraceFormat(kTraceBackupRestored, target.c_str(), backup.c_str(), static_cast<unsigned long>(error));
  } else if (ShouldRemove(file, code)) {
    TraceArgs(kTraceRemovalRemoves, target.c_str());
    BackupBeforeReplace(db, file);
    const bool setAside = SetAsideFile(file);
    DeleteTarget(db, file, tracked, setAside);
    HostAdvanceProgress(Get(file, rec::file::ByteSize));
  } else {
    TraceArgs(kTraceRemovalKept, target.c_str());
    if (tracked) SetTrackState(*tracked, kTrackDone);
  }
  SharedDllDecrement(file);
  // Only a file the product counted as installed gets its count back.
  const bool counted = InstallStateOf(file) > kItemNotInstalled;
  NoteItemEffect(file, counted ? ItemEffect::kRemoved : ItemEffect::kRemovedUncounted, kItemNotInstalled);
  changed.Append(&file);
}

void FinishProbedRemoval(SetupDatabase& db, Record& file, RemovalProbe& probe, PtrList<Record>& changed) {
  const std::wstring& target = probe.target;
  HostSetStatusItem(FileNameOf(target));
  if (!probe.probed) ProbeRemoval(probe);
  if (probe.remove) {
    TraceArgs(kTraceRemovalRemoves, target.c_str());
    bool setAside = probe.moved;
    DWORD error = probe.moveError;
    if (probe.asideTaken) {
      // An older copy is in the way: deleted now, in turn, as the set-aside does it.
      DeleteFileChecked(probe.aside);
      setAside = MoveFileW(target.c_str(), probe.aside.c_str()) != FALSE;
      error = setAside ? 0 : GetLastError();
    }
    if (setAside) {
      TraceArgs(kTraceFileSetAside, target.c_str(), probe.aside.c_str());
      ItemFields(file).SetAsidePath = probe.aside;
    } else if (probe.plain) {
      TraceFormat(kTraceFileSetAsideFailed, target.c_str(), probe.aside.c_str(), static_cast<unsigned long>(error));
    }
    DeleteTarget(db, file, nullptr, setAside);
    HostAdvanceProgress(Get(file, rec::file::ByteSize));
  } else {
    TraceArgs(kTraceRemovalKept, target.c_str());
  }
  // Splittable files are never shared: no count to give back.
  NoteItemEffect(file, InstallStateOf(file) > kItemNotInstalled ? ItemEffect::kRemoved : ItemEffect::kRemovedUncounted,
                 kItemNotInstalled);
  changed.Append(&file);
}

int32_t ExecuteRemoveFiles(Record& action, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  HostBeginProgressBand(FileProgressWeight(false, HostSetupMode()), CurrentSizeTotals().RemoveTotal);
  HostExtensionEvent(kEventRemoveFilesBegin);
  // Gathered first: removing a file may add tracked paths to the database.
  std::vector<Record*> files;
  ForEachRecord(db, rec::file::kTag, [&files](Record& file) {
    files.push_back(&file);
    return true;
  });
  RemoveFilesInOrder(db, files, ChangedItems(action));
  HostExtensionEvent(kEventRemoveFilesEnd);
  return kActionDone;
}

}  // namespace vel
