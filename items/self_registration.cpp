#include "items/self_registration.h"

#include <algorithm>
#include <string>
#include <vector>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/file_actions.h"
#include "items/font_registration.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "runtime/error.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// Extension events around the registering and the unregistering.
constexpr uint32_t kEventRegisterBegin = 14;
constexpr uint32_t kEventRegisterEnd = 15;
constexpr uint32_t kEventUnregisterBegin = 22;
constexpr uint32_t kEventUnregisterEnd = 23;

// One file a125 or a126 changed, with what a font's change found.
struct RegistrationChange {
  Record* file = nullptr;
  FontChange font;
};

// What a125 or a126 changed this run, in the order it changed it.
struct RegistrationActionRuntime : RecordRuntime {
  std::vector<RegistrationChange> changed;
};
std::vector<RegistrationChange>& Changed(Record& action) {
  return RuntimeFields<RegistrationActionRuntime>(action).changed;
}

std::vector<Record*> FilesByOrder(SetupDatabase& db) {
  std::vector<Record*> files;
  ForEachRecord(db, rec::file::kTag, [&files](Record& file) {
    files.push_back(&file);
    return true;
  });
  std::stable_sort(files.begin(), files.end(), [](const Record* a, const Record* b) {
    return Get(*a, rec::file::RegistrationOrder) < Get(*b, rec::file::RegistrationOrder);
  });
  return files;
}

bool Registers(const Record& file) {
  const int32_t kind = Get(file, rec::file::RegistrationKind);
  return kind == kRegisterDll || kind == kRegisterServer || kind == kRegisterFont;
}

// A font's failure is traced by the font code itself (its error is 1).
DWORD Run(Record& file, bool install, FontChange& font) {
  const std::wstring& path = Get(file, rec::file::TargetPath);
  HostSetStatusItem(path.c_str());
  if (Get(file, rec::file::RegistrationKind) == kRegisterFont) {
    HostSetFontsChanged(1);
    return RegisterFont(path, Get(file, rec::file::FontTitle), install, font) ? 0 : 1;
  }
  const DWORD result = RunFileRegistration(path, Get(file, rec::file::RegistrationKind), install);
  TraceFormat(install ? kTraceFileRegistered : kTraceFileUnregistered, path.c_str(),
              static_cast<unsigned long>(result));
  return result;
}

// Only a registration that this run's installation of the file brought is
// undone by the rollback: a file the product already had (a repair, an
// update that kept it) was registered before and stays so.
bool RegistrationIsNew(const Record& file) {
  const ItemRuntime* fields = FindRuntimeFields<ItemRuntime>(file);
  return fields && (fields->Effect == ItemEffect::kCreated || fields->Effect == ItemEffect::kReplaced);
}

// False when the run must stop.
bool RegisterFile(Record& action, Record& file) {
  if (InstallStateOf(file) < kItemInstalledNew || !Registers(file)) return true;
  if (HostDeferredReplace()) {
    HostSetRegisterAfterRestart(1);
    return true;
  }
  RegistrationChange change{&file};
  if (Run(file, true, change.font) == 0) {
    if (RegistrationIsNew(file)) Changed(action).push_back(std::move(change));
    return true;
  }
  return !ReportItemFailure(kFailureClassRegistration);
}

int32_t ExecuteRegister(Record& action, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  Changed(action).clear();
  HostExtensionEvent(kEventRegisterBegin);
  for (Record* file : FilesByOrder(db))
    if (!RegisterFile(action, *file)) return kActionFault;
  HostExtensionEvent(kEventRegisterEnd);
  if (HostRegisterAfterRestart()) TraceArgs(kTraceRegistrationPostponed);
  return kActionDone;
}

// Undoes what the action changed, newest first: a failed installation
// unregisters what it registered, a rolled-back removal registers again what
// it unregistered (so in the order the files were registered).
void Undo(RegistrationChange& change, bool install) {
  Record& file = *change.file;
  if (Get(file, rec::file::RegistrationKind) != kRegisterFont) {
    Run(file, install, change.font);
    return;
  }
  HostSetFontsChanged(1);
  UndoFontChange(Get(file, rec::file::TargetPath), Get(file, rec::file::FontTitle), !install, change.font);
}

void UndoChanged(Record& action, bool install) {
  std::vector<RegistrationChange>& changed = Changed(action);
  for (auto it = changed.rbegin(); it != changed.rend(); ++it) Undo(*it, install);
  changed.clear();
}

int32_t RollbackRegister(Record& action, SetupDatabase&, const EventBlock*) {
  UndoChanged(action, false);
  return kActionDone;
}

int32_t ExecuteUnregister(Record& action, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  Changed(action).clear();
  HostExtensionEvent(kEventUnregisterBegin);
  std::vector<Record*> files = FilesByOrder(db);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    Record& file = **it;
    if (RequestedAction(file) >= 0 || !Registers(file) || !FileRemovalRemoves(file)) continue;
    // An unregistration that fails is reported but never stops the removal.
    RegistrationChange change{&file};
    if (Run(file, false, change.font) == 0)
      Changed(action).push_back(std::move(change));
    else
      ReportItemFailure(kFailureClassRegistration);
  }
  HostExtensionEvent(kEventUnregisterEnd);
  return kActionDone;
}

int32_t RollbackUnregister(Record& action, SetupDatabase&, const EventBlock*) {
  UndoChanged(action, true);
  return kActionDone;
}

constexpr ActionHandlerTable kRegisterHandlers{ExecuteRegister, nullptr, RollbackRegister, nullptr};
constexpr ActionHandlerTable kUnregisterHandlers{ExecuteUnregister, nullptr, RollbackUnregister, nullptr};
constexpr ActionBinding kBindings[] = {{rec::a125::kTag, &kRegisterHandlers},
                                       {rec::a126::kTag, &kUnregisterHandlers}};

}  // namespace

std::span<const ActionBinding> SelfRegistrationBindings() { return kBindings; }

DWORD BindSelfRegistrationActions() { return BindActionHandlerList(kBindings); }

}  // namespace vel
