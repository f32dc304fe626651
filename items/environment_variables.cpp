/*
 * Writes a setup's environment variables to the registry and puts them back on rollback. Install
 * and remove share one walk: EnvironmentStep prepares an item, reads the variable's present text
 * and type, lets CaptureAndDecide settle the new text, then writes it. The type found before the
 * write stays in PreviousType, from which the rollback tells a variable to restore from one to
 * delete. Running programs are told through one replaceable function, called once after the walk
 * and not for each variable.
 */
#include "items/environment_variables.h"

#include <string>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/ini_environment_values.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/registry_values.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

using sysvalue::SysContext;
using sysvalue::SysFields;

constexpr uint32_t kPerUserEnvironment = 1u << 6;  // PerUserMask bit

// Never null: SetEnvironmentAnnounce turns null into the broadcast, so AnnounceChange can call it
// unchecked.
EnvironmentAnnounceFn g_announce = BroadcastEnvironmentChange;

void AnnounceChange() { g_announce(); }

const std::wstring& VariableName(const Record& item) { return Get(item, rec::sysx::ItemName).defaultText; }

void TraceVariable(const Record& item, const std::wstring& text) {
  TraceArgs(kTraceVariableSet, VariableName(item).c_str(), text.c_str());
}

// One item; false when a failure stops the visit.
bool EnvironmentStep(SetupDatabase& db, Record& item, SysContext& context) {
  if (sysvalue::SkippedByKeepMarked(item)) return true;
  sysvalue::PrepareSysItem(db, item, context);
  const wchar_t* keyPath = EnvironmentKeyOf(db, item);
  const std::wstring& name = VariableName(item);
  // The read gets the address of the last element as its end, so the array is one longer than
  // kSysTextChars.
  wchar_t current[sysvalue::kSysTextChars + 1];
  // Starts at 0 because RollbackEnvironment takes a PreviousType of 0 to mean that no variable was
  // there.
  DWORD type = 0;
  int32_t view = 0;
  ReadValueText(keyPath, name, 0, 0, current, current + sysvalue::kSysTextChars, &type, &view);
  context.current = current;
  SysFields(item).PreviousType = type;
  // Once kSysPreInstallSaved is set, the type is left alone; otherwise a later run would replace
  // the type from before the installation with the one the setup wrote itself.
  if (!(Get(item, rec::sysx::SysFlags) & sysvalue::kSysPreInstallSaved)) Set(item, rec::evar::PreInstallType, type);
  if (!sysvalue::CaptureAndDecide(context, item)) return true;
  // For example, a variable that was REG_SZ (1) before the installation is written as type 1 again
  // under action -4, while another action writes REG_EXPAND_SZ (2).
  DWORD writeType = SysFields(item).RequestedAction == -4 ? Get(item, rec::evar::PreInstallType) : REG_EXPAND_SZ;
  if (!WriteValueText(keyPath, name, context.newText, view, writeType, false, nullptr) &&
      ReportItemFailure(kFailureClassEnvironment)) {
    return false;
  }
  TraceVariable(item, context.newText);
  return true;
}

int32_t ExecuteEnvironment(Record& action, SetupDatabase& db, bool installing) {
  // Asked before the first record is touched, so a cancelled result from here means that no
  // variable was written.
  if (PollCancel(true)) return kActionCancelled;
  SysContext context;
  context.action = &action;
  context.installing = installing;
  Record* stopped =
      ForEachRecord(db, rec::evar::kTag, [&](Record& item) { return EnvironmentStep(db, item, context); });
  if (stopped) return kActionFault;
  if (context.changed) AnnounceChange();
  return kActionDone;
}

}  // namespace

const wchar_t* EnvironmentKeyOf(const SetupDatabase& db, const Record& item) {
  // Either source is enough: the item's own flag, or bit 6 (0x40) of the product's mask. Without a
  // product record the item's flag decides alone.
  bool perUser = (Get(item, rec::sysx::SysFlags) & sysvalue::kSysPerUser) != 0 ||
                 (db.product && (Get(*db.product, rec::inst::PerUserMask) & kPerUserEnvironment) != 0);
  return perUser ? kUserEnvironmentKey : kSystemEnvironmentKey;
}

void BroadcastEnvironmentChange() {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 2000, &result);
}

void SetEnvironmentAnnounce(EnvironmentAnnounceFn announce) {
  g_announce = announce ? announce : BroadcastEnvironmentChange;
}

int32_t ExecuteEnvironmentInstall(Record& action, SetupDatabase& db, const EventBlock*) {
  return ExecuteEnvironment(action, db, true);
}
int32_t ExecuteEnvironmentRemove(Record& action, SetupDatabase& db, const EventBlock*) {
  return ExecuteEnvironment(action, db, false);
}

int32_t RollbackEnvironment(Record& action, SetupDatabase& db, const EventBlock*) {
  PtrList<Record>& changed = ChangedItems(action);
  // Last change first: if items A and then B set the same variable, B's saved text goes back first
  // and A's, the older one, ends up in the registry.
  for (size_t i = changed.Count(); i-- > 0;) {
    Record* item = changed.Get(i);
    if (!item) continue;
    const sysvalue::SysValueRuntime& fields = SysFields(*item);
    // A variable that existed comes back with its text and type, even an
    // empty one; one that did not is deleted.
    bool existed = fields.PreviousType != 0;
    WriteValueText(EnvironmentKeyOf(db, *item), VariableName(*item), fields.PreviousValue, 0,
                   existed ? fields.PreviousType : REG_EXPAND_SZ, existed, nullptr);
    TraceVariable(*item, fields.PreviousValue);
  }
  AnnounceChange();
  return 0;
}

}  // namespace vel
