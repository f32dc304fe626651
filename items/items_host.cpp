#include "items/items_host.h"

#include "engine/action_host.h"
#include "items/rollback_journal.h"

namespace vel {
namespace {

RollbackJournal& OwnJournal() {
  static RollbackJournal journal;
  return journal;
}

ItemsHost MakeDefaultHost() {
  OwnJournal().Clear();
  ItemsHost host;
  host.journal = &OwnJournal();
  return host;
}

void AppendToRunJournal(SetupDatabase& db, Record& action, const EventBlock* context, int32_t result) {
  JournalAppend(RunJournal(), db, action, context, result);
}

}  // namespace

ItemsHost& CurrentItemsHost() {
  static ItemsHost host = MakeDefaultHost();
  return host;
}

void ResetItemsHost() { CurrentItemsHost() = MakeDefaultHost(); }

RollbackJournal& RunJournal() {
  ItemsHost& host = CurrentItemsHost();
  return host.journal ? *host.journal : OwnJournal();
}

uint32_t HostKeepMarkedItems() {
  const ItemsHost& host = CurrentItemsHost();
  return host.keepMarkedItems ? host.keepMarkedItems() : 0;
}

DWORD BindItemActions() {
  EngineHost().journalAppend = AppendToRunJournal;
  return 0;
}

}  // namespace vel
