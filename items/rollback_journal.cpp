#include "items/rollback_journal.h"

#include <string>
#include <utility>

#include "containers/localized_text.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_enabled.h"
#include "engine/action_host.h"
#include "items/items_host.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint16_t kStringFinalizing = 259;
constexpr uint16_t kStringRollingBack = 260;

// The description the dispatcher shows as the action's status text: its
// Description in the run's language, else its built-in string, expanded.
std::wstring ActionDescription(SetupDatabase& db, const Record& action) {
  std::wstring text = LocalizedTextFor(Get(action, rec::a000::Description), RunLanguage());
  uint32_t id = Get(action, rec::a000::DescriptionId);
  if (text.empty() && id != 0 && id < 0x10000) text = LoadRunString(static_cast<uint16_t>(id));
  return ExpandToString(db, text);
}

void SetStatus(uint16_t id) {
  const ActionHost& host = EngineHost();
  if (host.setStatusText) host.setStatusText(LoadRunString(id).c_str());
}

using SlotOf = ActionFinishFn ActionHandlerTable::*;

void Replay(const JournalEntry& entry, SlotOf slot, decltype(kTraceCommitAction)& trace) {
  const ActionHandlerTable* handlers = HandlersOf(*entry.action);
  ActionFinishFn finish = handlers ? handlers->*slot : nullptr;
  if (!finish) return;
  std::wstring name = ActionTraceName(entry.action);
  TraceFormat(trace, name.c_str(), ActionDescription(*entry.database, *entry.action).c_str());
  int32_t result = finish(*entry.action, *entry.database, entry.Context());
  TraceFormat(kTraceActionResult, name.c_str(), result);
}

}  // namespace

int JournalAppend(RollbackJournal& journal, SetupDatabase& db, Record& action, const EventBlock* context,
                  int32_t result) {
  if (!HandlersOf(action) || !IsRecordOf(&action, rec::a000::kTag)) return 0;
  if (Get(action, rec::a000::ActionFlags) & kActionNotJournaled) return 0;
  JournalEntry entry;
  entry.database = &db;
  entry.action = &action;
  if (context) entry.context = *context;
  entry.result = result;
  journal.Append(std::move(entry));
  return 1;
}

// The entries are taken out first, so that a slot that runs an action (and so
// appends to the journal) does not disturb the walk; what it appended is
// dropped with the rest, as the journal is empty afterwards.
void CommitAll(RollbackJournal& journal) {
  SetStatus(kStringFinalizing);
  std::list<JournalEntry> entries = journal.TakeAll();
  for (const JournalEntry& entry : entries) Replay(entry, &ActionHandlerTable::Commit, kTraceCommitAction);
  journal.Clear();
}

void RollbackAll(RollbackJournal& journal) {
  SetStatus(kStringRollingBack);
  std::list<JournalEntry> entries = journal.TakeAll();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    Replay(*it, &ActionHandlerTable::Rollback, kTraceRollbackAction);
  }
  journal.Clear();
}

}  // namespace vel
