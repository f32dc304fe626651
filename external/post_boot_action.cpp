// a211: a program that Windows runs at the next start (a value under Run or
// RunOnce); the record keeps the value's name and root, so that a rollback,
// and the saved database, know what was written.
#include "containers/record_types.h"
#include "external/program_actions.h"
#include "items/registry_run_entry.h"
#include "runtime/handles.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {


// Roots are stored as the 32-bit value of their predefined handle.
int32_t StoredRoot(HKEY root) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(root)); }
HKEY RootOf(int32_t stored) { return reinterpret_cast<HKEY>(static_cast<intptr_t>(stored)); }

}  // namespace

int32_t RegisterPostBootProgram(Record& action, SetupDatabase& db, const EventBlock*) {
  HKEY root = nullptr;
  std::wstring name;
  const DWORD error = AddRunEntry(db, Get(action, rec::a211::Program), Get(action, rec::a211::Arguments),
                                  Get(action, rec::a000::ActionFlags), &root, &name);
  if (error != 0) return kActionFault;
  Set(action, rec::a211::ValueName, std::move(name));
  Set(action, rec::a211::RegistryRoot, StoredRoot(root));
  return kActionDone;
}

int32_t RemovePostBootProgram(Record& action, SetupDatabase&, const EventBlock*) {
  const std::wstring name = Get(action, rec::a211::ValueName);
  if (name.empty()) return kActionDone;
  UniqueKey key;
  const std::wstring keyName = RunEntryKeyName(Get(action, rec::a000::ActionFlags));
  if (RegOpenKeyExW(RootOf(Get(action, rec::a211::RegistryRoot)), keyName.c_str(), 0, KEY_SET_VALUE, key.out()) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key.get(), name.c_str());
    TraceArgs(kTracePostBootRemoved, name.c_str());
  }
  Set(action, rec::a211::ValueName, std::wstring());
  return kActionDone;
}

}  // namespace vel
