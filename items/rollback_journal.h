#pragma once
// The rollback journal: the run-wide list of the actions whose Execute slot
// ran, replayed oldest first through their Commit slots after a completed
// run (CommitAll) and newest first through their Rollback slots after a
// failed or cancelled one (RollbackAll). The journal owns its entries, never
// the action records or the database.
#include <windows.h>

#include <cstdint>
#include <list>
#include <optional>
#include <utility>

#include "engine/action_handlers.h"

namespace vel {

struct SetupDatabase;
struct Record;

struct JournalEntry {
  SetupDatabase* database = nullptr;
  Record* action = nullptr;
  std::optional<EventBlock> context;  // the progress context Execute ran with (copied)
  int32_t result = 0;                 // what Execute returned

  // The saved context as the slots take it: null when Execute had none.
  const EventBlock* Context() const { return context ? &*context : nullptr; }
};

class RollbackJournal {
 public:
  RollbackJournal() = default;
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;

  bool Empty() const { return entries_.empty(); }
  size_t Count() const { return entries_.size(); }
  // Oldest first.
  const std::list<JournalEntry>& Entries() const { return entries_; }
  void Append(JournalEntry entry) { entries_.push_back(std::move(entry)); }
  // Hands every entry over (oldest first) and leaves the journal empty.
  std::list<JournalEntry> TakeAll() { return std::exchange(entries_, {}); }
  void Clear() { entries_.clear(); }

 private:
  std::list<JournalEntry> entries_;
};

// Called by the dispatcher right after an action's Execute slot returned,
// whatever the result. 0 (nothing recorded) when the action's type has no
// handler table or bit 1 of its ActionFlags is set; otherwise the action
// becomes the newest entry, with a copy of the context and the result, and
// the answer is 1.
int JournalAppend(RollbackJournal& journal, SetupDatabase& db, Record& action, const EventBlock* context,
                  int32_t result);

// Status text 259 "Finalizing the installation"; then, oldest entry first,
// for each action with a Commit slot: trace 0x72027 "%s|%s" (name,
// description), Commit (action, database, saved context), trace 0x72020
// "%s|%d" (name, result). The journal is empty afterwards.
void CommitAll(RollbackJournal& journal);
// Status text 260 "Rolling back the installation"; newest entry first, trace
// 0x72028 and the Rollback slot, otherwise as CommitAll.
void RollbackAll(RollbackJournal& journal);

}  // namespace vel
