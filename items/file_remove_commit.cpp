#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "items/file_remove.h"
#include "items/file_remove_ahead.h"
#include "items/item_records.h"
#include "items/tracked_paths.h"
#include "runtime/ordered_work.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// A job's deletions, and the jobs ahead of the turn per worker: few
// hand-overs between threads, each a round trip to the server under Wine.
constexpr size_t kDeletionsPerBatch = 32;
constexpr size_t kBatchesPerWorker = 2;

struct AsideDeletion {
  Record* file = nullptr;
  std::wstring path;
  bool ahead = false;  // deleted by a worker; error holds the outcome
  DWORD error = 0;
};

// The copies in the order of the commit (last changed first); a path that
// comes twice, or a pattern, is deleted in turn only: which of two
// deletions of one path fails would otherwise depend on the workers.
std::vector<AsideDeletion> PlanDeletions(PtrList<Record>& changed) {
  std::vector<AsideDeletion> plan;
  std::unordered_set<std::wstring> seen, twice;
  for (size_t i = changed.Count(); i-- > 0;) {
    Record& file = *changed.Get(i);
    const std::wstring& aside = ItemFields(file).SetAsidePath;
    if (aside.empty()) continue;
    std::wstring folded = aside;
    CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    if (!seen.insert(folded).second) twice.insert(folded);
    plan.push_back({&file, aside, aside.find_first_of(L"*?") == std::wstring::npos, 0});
  }
  for (AsideDeletion& deletion : plan) {
    std::wstring folded = deletion.path;
    CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    if (twice.count(folded)) deletion.ahead = false;
  }
  return plan;
}

}  // namespace

int32_t CommitRemovedFiles(Record& action, SetupDatabase& db, const EventBlock* context) {
  PtrList<Record>& changed = ChangedItems(action);
  std::vector<AsideDeletion> plan = PlanDeletions(changed);
  const uint32_t workers = RemovalWorkers(plan.size());
  if (workers == 0) return CommitFiles(action, db, context);
  OrderedWork pool(workers);
  std::deque<size_t> ahead;  // the first deletion of each batch given to the pool
  size_t next = 0;
  for (size_t turn = 0; turn < plan.size(); ++turn) {
    next = std::max(next, turn);
    while (ahead.size() < workers * kBatchesPerWorker && next < plan.size()) {
      std::vector<AsideDeletion*> batch;
      const size_t first = next;
      for (; next < plan.size() && batch.size() < kDeletionsPerBatch; ++next) {
        if (plan[next].ahead) batch.push_back(&plan[next]);
      }
      if (batch.empty()) break;
      pool.Submit([batch = std::move(batch)] {
        for (AsideDeletion* deletion : batch) deletion->error = DeleteOneFile(deletion->path);
      });
      ahead.push_back(first);
    }
    while (!ahead.empty() && ahead.front() <= turn) {
      pool.CollectOldest();
      ahead.pop_front();
    }
    AsideDeletion& deletion = plan[turn];
    if (deletion.ahead && deletion.error == 0) {
      TraceArgs(kTracePathRemoved, deletion.path.c_str());
    } else {
      // Refused or absent: the deletion again in turn, with its checks, lines and records.
      DeleteMatchingFiles(db, deletion.path, deletion.file->id, nullptr, 0);
    }
    TraceArgs(kTraceSetAsideDeleted, deletion.path.c_str());
    ItemFields(*deletion.file).SetAsidePath.clear();
  }
  return kActionDone;
}

}  // namespace vel
