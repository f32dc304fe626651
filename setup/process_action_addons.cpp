// a102 and a145: the add-ons registered with the product (the "AddOns" list
// of its key) are removed with it, or repaired after it changed. Either runs
// each add-on's own uninstaller or setup and waits for it; an add-on that
// cannot be handled is passed over, so that the product's own run goes on.
#include <string>

#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "external/program_actions.h"
#include "external/run_program.h"
#include "external/uninstall_entry.h"
#include "runtime/trace_log.h"
#include "setup/process_actions.h"
#include "setup/product_addons.h"
#include "setup/run_state.h"
#include "ui/progress.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint16_t kStringWaitingForUninstall = 269;
constexpr uint32_t kAddOnWaitTime = 120000;
constexpr int32_t kAddOnShowMode = SW_SHOWDEFAULT;
// Run in Execute, with the busy display while it is waited for.
constexpr uint32_t kAddOnFlags = kProgramInExecute | kProgramWait;

// The removal the add-on gets: a record of its own type, made once for the
// whole list and never journaled, so that it shows no status of its own.
RecordPtr AddOnRemoval(SetupDatabase& db) {
  RecordPtr removal = CreateRecord(db, rec::a210::kTag, NewRecordId());
  if (!removal) return removal;
  Set(*removal, rec::a000::ActionFlags, kAddOnFlags);
  Set(*removal, rec::a000::Name, std::wstring(L"RemoveAddOn"));
  Set(*removal, rec::a215::WaitTime, kAddOnWaitTime);
  Set(*removal, rec::a215::ShowMode, kAddOnShowMode);
  Set(*removal, rec::a210::UninstallMode, 1);
  Set(*removal, rec::a210::UninstallFlags, static_cast<uint32_t>(kUninstallNoUpdateRemoval));
  return removal;
}

void RepairAddOn(SetupDatabase& db, const std::wstring& key) {
  UniqueKey opened;
  UninstallEntry entry;
  if (!OpenUninstallEntry(db, key, opened) ||
      !ReadUninstallCommand(db, opened.get(), key, UninstallVariant::Repair, entry))
    return;
  opened.reset();
  ProgramLaunch launch;
  launch.arguments = RepairCommand(entry, CurrentQuietLevel());
  launch.flags = kAddOnFlags;
  launch.waitTime = kAddOnWaitTime;
  launch.showMode = kAddOnShowMode;
  SetStatusText(kStringWaitingForUninstall);
  TraceArgs(kTraceRepairCommand, key.c_str(), launch.arguments.c_str());
  BusyBegin();
  uint32_t exitCode = 0;
  RunProgram(db, launch, exitCode);
  BusyEnd();
}

}  // namespace

int32_t ExecuteRemoveAddOns(Record&, SetupDatabase& db, const EventBlock* context) {
  RecordPtr removal;
  for (const AddOnEntry& addOn : ProductAddOns(db)) {
    if (addOn.key.empty()) continue;
    TraceArgs(kTraceRemovingAddOn, addOn.key.c_str());
    if (!removal) removal = AddOnRemoval(db);
    if (!removal) return kActionDone;
    Set(*removal, rec::a210::ProductKey, addOn.key);
    RemoveOtherProduct(*removal, db, context);
  }
  return kActionDone;
}

int32_t ExecuteRepairAddOns(Record&, SetupDatabase& db, const EventBlock*) {
  for (const AddOnEntry& addOn : ProductAddOns(db)) {
    TraceArgs(kTraceRepairingAddOn, addOn.key.c_str());
    SetSymbolUnsigned(db, kSymbolLastExitCode, 0);
    if (PollCancel(false) || addOn.key.empty()) continue;
    RepairAddOn(db, addOn.key);
  }
  return kActionDone;
}

}  // namespace vel
