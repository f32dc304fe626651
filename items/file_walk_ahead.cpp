#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "containers/archive_entry.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/file_decide.h"
#include "items/file_install_step.h"
#include "items/file_paths.h"
#include "items/file_place.h"
#include "items/file_walk.h"
#include "items/item_records.h"
#include "runtime/ordered_work.h"

namespace vel {
namespace {

// What may wait decoded for its worker: a bigger file is written straight
// from the reader (its decoding is parallel already), and the decoded data
// waiting at once stays small beside the rest of the setup's memory.
constexpr uint64_t kMaxAheadFileBytes = 1u << 20;
constexpr uint64_t kMaxAheadBytes = 8u << 20;
constexpr size_t kAheadFilesPerThread = 32;

// The names a file placed ahead may make, compared as Windows compares them.
std::wstring NameKey(std::wstring path) {
  if (!path.empty()) CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

class AheadWalk {
 public:
  AheadWalk(SetupDatabase& db, ArchiveReader& reader, PtrList<Record>& changed, std::unordered_set<uint64_t>& seen,
            uint32_t threads)
      : db_(db), reader_(reader), changed_(changed), seen_(seen), threads_(threads),
        maxFiles_(kAheadFilesPerThread * threads) {}
  ~AheadWalk() { Abandon(); }
  AheadWalk(const AheadWalk&) = delete;
  AheadWalk& operator=(const AheadWalk&) = delete;

  DWORD Run();

 private:
  struct Pending {
    Record* file;
    EntryHeader header;
    NewFileAhead ahead;
    std::vector<uint8_t> data;
    DWORD readError = 0;
    AheadPlacement placed;
  };

  bool Eligible(const Record* file, const EntryHeader& header) const;
  DWORD Submit(Record& file, const EntryHeader& header);
  DWORD CollectOldest();
  DWORD Drain();
  DWORD Finish(Pending& p);
  void Abandon();
  void Claim(const Pending& p);
  void Unclaim(const Pending& p);

  SetupDatabase& db_;
  ArchiveReader& reader_;
  PtrList<Record>& changed_;
  std::unordered_set<uint64_t>& seen_;
  const uint32_t threads_;
  const size_t maxFiles_;
  std::optional<OrderedWork> pool_;  // made at the first file placed ahead
  std::deque<std::unique_ptr<Pending>> pending_;
  uint64_t pendingBytes_ = 0;
  std::unordered_multiset<std::wstring> claims_;  // the names pending files may make
  std::atomic<bool> abandon_{false};
};

// A small file that its decision will install new, without a question that
// needs the run's services, into a folder this run made or found: its
// placement is the same I/O whenever it runs, unless a file before it makes
// one of its names.
bool AheadWalk::Eligible(const Record* file, const EntryHeader& header) const {
  if (!file || seen_.count(file->id) || header.dataSize != Get(*file, rec::file::ByteSize)) return false;
  if (header.dataSize > kMaxAheadFileBytes) return false;
  const int32_t code = RequestedAction(*file);
  if (code <= 0 || code == 2) return false;  // nothing, or only over an existing file
  if (Get(*file, rec::file::FileFlags) & (kFileNeedsSideBySide | kFileNeedsDotNetCache)) return false;
  const Record* folder = FolderOfFile(db_, *file);
  if (!folder || InstallStateOf(*folder) != kItemInstalledNew) return false;
  const std::wstring& target = Get(*file, rec::file::TargetPath);
  if (target.empty()) return false;
  return !claims_.count(NameKey(target)) && !claims_.count(NameKey(target + kFileTemporarySuffix));
}

void AheadWalk::Claim(const Pending& p) {
  for (const wchar_t* suffix : {L"", kFileTemporarySuffix, kLocalFileSuffix}) {
    claims_.insert(NameKey(p.ahead.target + suffix));
  }
}

void AheadWalk::Unclaim(const Pending& p) {
  for (const wchar_t* suffix : {L"", kFileTemporarySuffix, kLocalFileSuffix}) {
    if (auto it = claims_.find(NameKey(p.ahead.target + suffix)); it != claims_.end()) claims_.erase(it);
  }
}

DWORD AheadWalk::Submit(Record& file, const EntryHeader& header) {
  while (!pending_.empty() && (pending_.size() >= maxFiles_ || pendingBytes_ + header.dataSize > kMaxAheadBytes)) {
    if (DWORD stop = CollectOldest()) return stop;
  }
  seen_.insert(file.id);
  auto p = std::make_unique<Pending>();
  p->file = &file;
  p->header = header;
  p->ahead = NewFileAhead{Get(file, rec::file::TargetPath), Get(file, rec::file::FileAttributes)};
  p->readError = ReadEntryToMemory(reader_, header, p->data);
  Claim(*p);
  pendingBytes_ += header.dataSize;
  if (!pool_) pool_.emplace(threads_);
  Pending* job = p.get();
  pool_->Submit([this, job] {
    if (abandon_.load()) return;
    PlaceNewFileAhead(job->ahead, job->header, job->data, job->readError, job->placed);
    // Only a file left to the ordered steps still needs its data.
    if (job->placed.probed) std::vector<uint8_t>().swap(job->data);
  });
  pending_.push_back(std::move(p));
  return 0;
}

// The ordered steps of the oldest pending file, where the ordered walk would
// take them: after the cancellation question of its entry.
DWORD AheadWalk::CollectOldest() {
  if (PollCancel(true)) {
    Abandon();
    return ERROR_CANCELLED;
  }
  pool_->CollectOldest();
  std::unique_ptr<Pending> p = std::move(pending_.front());
  pending_.pop_front();
  pendingBytes_ -= p->header.dataSize;
  Unclaim(*p);
  DWORD stop = Finish(*p);
  if (stop) Abandon();
  return stop;
}

DWORD AheadWalk::Finish(Pending& p) {
  Record& file = *p.file;
  if (p.placed.probed) {
    PrepareFileInstall(db_, file, changed_, true);
    ReportExtractedBytes(reader_, p.placed.progressed);
    return PlaceExtracted(
        db_, file, changed_, [&](const std::wstring&) { return p.placed.extractError; }, p.placed.moved);
  }
  // The folder or the target was found otherwise: the ordered steps of any
  // file, over the data decoded already.
  if (PrepareFileInstall(db_, file, changed_) < kFileDecisionReplace) {
    return p.readError ? WalkFailed(p.readError) : 0;
  }
  return PlaceExtracted(
      db_, file, changed_,
      [&](const std::wstring& temporary) {
        uint64_t progressed = 0;
        DWORD error = ExtractEntryFromMemory(p.header, p.data, p.readError, temporary.c_str(), false, progressed);
        ReportExtractedBytes(reader_, progressed);
        return error;
      },
      false);
}

DWORD AheadWalk::Drain() {
  while (!pending_.empty()) {
    if (DWORD stop = CollectOldest()) return stop;
  }
  return 0;
}

// The files whose turn never comes: what their workers made goes, silently.
void AheadWalk::Abandon() {
  abandon_.store(true);
  while (!pending_.empty()) {
    pool_->CollectOldest();
    UndoPlacedAhead(pending_.front()->ahead, pending_.front()->placed);
    pending_.pop_front();
  }
  pendingBytes_ = 0;
  claims_.clear();
}

DWORD AheadWalk::Run() {
  for (;;) {
    EntryHeader header{};
    const DWORD error = NextEntry(reader_, header);
    Record* file = error ? nullptr : EntryFile(db_, header);
    if (!error && Eligible(file, header)) {
      if (DWORD stop = Submit(*file, header)) return stop;
      continue;
    }
    if (DWORD stop = Drain()) return stop;
    if (PollCancel(true)) return ERROR_CANCELLED;
    if (error == ERROR_HANDLE_EOF) return 0;
    if (error) return WalkFailed(error);
    if (DWORD stop = WalkEntry(db_, reader_, header, changed_, seen_)) return stop;
  }
}

}  // namespace

uint32_t FilePlacementThreads() {
  uint32_t threads = 0;
  if (ForcedThreads(threads)) return threads;
  return std::min(ProcessorCount(), kMaxPlacementThreads);
}

DWORD WalkArchiveAhead(SetupDatabase& db, ArchiveReader& reader, PtrList<Record>& changed,
                       std::unordered_set<uint64_t>& seen, uint32_t threads) {
  AheadWalk walk(db, reader, changed, seen, threads);
  return walk.Run();
}

}  // namespace vel
