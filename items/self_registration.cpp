#include "items/self_registration.h"

#include <algorithm>
#include <string>
#include <vector>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/file_actions.h"
#include "items/app_path_registration.h"
#include "items/font_registration.h"
#include "items/help_registration.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/registration_tools.h"
#include "items/registry_items.h"
#include "runtime/error.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// Extension events around the registering and the unregistering.
constexpr uint32_t kEventRegisterBegin = 14;
constexpr uint32_t kEventRegisterEnd = 15;
constexpr uint32_t kEventUnregisterBegin = 22;
constexpr uint32_t kEventUnregisterEnd = 23;

// One file a125 or a126 changed, with what each of its changes found.
struct RegistrationChange {
  Record* file = nullptr;
  bool registered = false;  // its kind's registration ran (and succeeded)
  AppPathChange appPath;
  FontChange font;
  HelpChange help;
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

// Classes go to the user's classes (the same rule as the registry items').
bool PerUserClasses(const SetupDatabase& db) {
  return db.product && (Get(*db.product, rec::inst::PerUserMask) & kPerUserClassesRoot) != 0;
}

uint32_t FileFlagsOf(const Record& file) { return Get(file, rec::file::FileFlags); }

// Whether the file's kind (or its install command alone) registers anything.
bool Registers(const Record& file) {
  const int32_t kind = Get(file, rec::file::RegistrationKind);
  if (kind == kRegisterNone) return (FileFlagsOf(file) & kFileInstallCommand) != 0;
  return kind >= kRegisterDll && kind <= kRegisterHelp;
}

// The program and arguments of a kind run by a program: the file itself for
// a COM server, else the registration tool for the file's processor (none
// when the product carries no such tool).
bool ProgramOf(SetupDatabase& db, Record& file, bool install, std::wstring& program, std::wstring& arguments) {
  const std::wstring& path = Get(file, rec::file::TargetPath);
  const int32_t kind = Get(file, rec::file::RegistrationKind);
  if (kind == kRegisterServer) {
    program = path;
    arguments = install ? L"/RegServer" : L"/UnregServer";
    return true;
  }
  program = RegistrationToolFor(FileFlagsOf(file));
  if (program.empty()) return false;
  std::wstring command;
  const bool passCommand = (FileFlagsOf(file) & kFileInstallCommand) != 0;
  if (passCommand) command = ExpandToString(db, Get(file, rec::file::InstallCommand));
  arguments = ToolArguments(path, PerUserClasses(db), passCommand ? &command : nullptr, kind, install);
  return true;
}

// A font's or a help file's failure is traced by its own code (its error
// is 1). A file whose tool the product does not carry registers without
// running anything.
DWORD Run(SetupDatabase& db, Record& file, bool install, RegistrationChange& change) {
  const std::wstring& path = Get(file, rec::file::TargetPath);
  HostSetStatusItem(path.c_str());
  const int32_t kind = Get(file, rec::file::RegistrationKind);
  if (kind == kRegisterFont) {
    HostSetFontsChanged(1);
    return RegisterFont(path, Get(file, rec::file::FontTitle), install, change.font) ? 0 : 1;
  }
  if (kind == kRegisterHelp) return RegisterHelpFile(path, install, change.help) ? 0 : 1;
  std::wstring program, arguments;
  if (!ProgramOf(db, file, install, program, arguments)) return 0;
  const DWORD result = RunRegistrationProgram(program, arguments, path);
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

// An App Paths entry is written even while the registrations wait for the
// restart; its undo puts back what the entry held before.
void WriteAppPath(SetupDatabase& db, Record& file, RegistrationChange& change) {
  if (!(FileFlagsOf(file) & kFileAppPath)) return;
  std::wstring& text = Mutable(file, rec::file::AppPathValue);
  ExpandInPlace(db, text);
  RegisterAppPath(db, Get(file, rec::file::TargetPath), text, change.appPath);
}

// False when the run must stop.
bool RegisterFile(Record& action, SetupDatabase& db, Record& file) {
  if (InstallStateOf(file) < kItemInstalledNew) return true;
  RegistrationChange change{&file};
  WriteAppPath(db, file, change);
  const bool registers = Registers(file) && !HostDeferredReplace();
  if (Registers(file) && !registers) HostSetRegisterAfterRestart(1);
  const bool failed = registers && Run(db, file, true, change) != 0;
  change.registered = registers && !failed && RegistrationIsNew(file);
  if (change.appPath.changed || change.registered) Changed(action).push_back(std::move(change));
  return !failed || !ReportItemFailure(kFailureClassRegistration);
}

int32_t ExecuteRegister(Record& action, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  Changed(action).clear();
  PrepareRegistrationTools(db);
  HostExtensionEvent(kEventRegisterBegin);
  for (Record* file : FilesByOrder(db))
    if (!RegisterFile(action, db, *file)) return kActionFault;
  HostExtensionEvent(kEventRegisterEnd);
  if (HostRegisterAfterRestart()) TraceArgs(kTraceRegistrationPostponed);
  return kActionDone;
}

// Undoes what the action changed, newest first: a failed installation
// unregisters what it registered, a rolled-back removal registers again what
// it unregistered (so in the order the files were registered).
void Undo(SetupDatabase& db, RegistrationChange& change, bool install) {
  Record& file = *change.file;
  const std::wstring& path = Get(file, rec::file::TargetPath);
  if (change.registered) {
    switch (Get(file, rec::file::RegistrationKind)) {
      case kRegisterFont:
        HostSetFontsChanged(1);
        UndoFontChange(path, Get(file, rec::file::FontTitle), !install, change.font);
        break;
      case kRegisterHelp:
        UndoHelpChange(path, change.help);
        break;
      default:
        Run(db, file, install, change);
        break;
    }
  }
  UndoAppPathChange(change.appPath);
}

void UndoChanged(Record& action, SetupDatabase& db, bool install) {
  std::vector<RegistrationChange>& changed = Changed(action);
  for (auto it = changed.rbegin(); it != changed.rend(); ++it) Undo(db, *it, install);
  changed.clear();
}

int32_t RollbackRegister(Record& action, SetupDatabase& db, const EventBlock*) {
  UndoChanged(action, db, false);
  return kActionDone;
}

// An unregistration that fails is reported but never stops the removal.
void UnregisterFile(Record& action, SetupDatabase& db, Record& file) {
  if (RequestedAction(file) >= 0 || !FileRemovalRemoves(file)) return;
  RegistrationChange change{&file};
  if (FileFlagsOf(file) & kFileAppPath) UnregisterAppPath(db, Get(file, rec::file::TargetPath), change.appPath);
  if (Registers(file)) {
    change.registered = Run(db, file, false, change) == 0;
    if (!change.registered) ReportItemFailure(kFailureClassRegistration);
  }
  if (change.appPath.changed || change.registered) Changed(action).push_back(std::move(change));
}

int32_t ExecuteUnregister(Record& action, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  Changed(action).clear();
  PrepareRegistrationTools(db);
  HostExtensionEvent(kEventUnregisterBegin);
  std::vector<Record*> files = FilesByOrder(db);
  for (auto it = files.rbegin(); it != files.rend(); ++it) UnregisterFile(action, db, **it);
  HostExtensionEvent(kEventUnregisterEnd);
  return kActionDone;
}

int32_t RollbackUnregister(Record& action, SetupDatabase& db, const EventBlock*) {
  UndoChanged(action, db, true);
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
