#pragma once
// What the setup core supplies to the install items, and the registration it
// calls at start-up. The items sit below the setup core: the run state, the
// failure rules, the status text and the mode come through the engine's hosts
// (action_host.h: setInstallStatus, reportInstallFailure, setStatusText;
// product_host.h: setupMode); what only the items need is here.
//
// The rollback journal of the run is a RollbackJournal object that the setup
// core keeps in SetupState and names here; until it does, the items' own
// journal is used.
#include <windows.h>

#include <cstdint>

namespace vel {

class RollbackJournal;

struct ItemsHost {
  // The journal that JournalAppend fills and CommitAll/RollbackAll replay.
  RollbackJournal* journal = nullptr;
  // KeepMarkedItems (/u), reloaded from its variable 519. Unset: 0.
  uint32_t (*keepMarkedItems)() = nullptr;
};

// The process-wide host; the setup core sets the fields it owns.
ItemsHost& CurrentItemsHost();
// Every hook unset, the journal back at the items' own (which is emptied).
void ResetItemsHost();

// The journal the host names (never null).
RollbackJournal& RunJournal();
// KeepMarkedItems through the hook; 0 without one.
uint32_t HostKeepMarkedItems();

// Binds the items to the action engine: the engine's journalAppend hook
// appends to RunJournal(). The setup core calls it after filling the engine's
// host (ResetActionHost unsets it again). Returns the first error of the
// handler-table bindings of the item actions.
DWORD BindItemActions();

}  // namespace vel
