/*
 * Looks a component up by name and passes the requested state on to the selection code, whose
 * answer decides only whether a trace is written.
 */
#include "containers/record_types.h"
#include "engine/component_records.h"
#include "engine/component_tree.h"
#include "engine/selection_state.h"
#include "engine/ui_actions.h"
#include "runtime/trace_log.h"

namespace vel {

int32_t ExecuteSetOptionState(Record& action, SetupDatabase& db, const EventBlock*) {
  const std::wstring& name = Get(action, rec::a207::OptionName);
  Record* component = FindComponent(db, name);
  if (!component) {
    TraceArgs(kTraceUnknownComponent, name.c_str());
    return kActionNext;
  }
  int32_t command = Get(action, rec::a207::RequestedState);
  if (SetComponentSelection(db, *component, command, nullptr)) {
    // ComponentRunAction is read after the selection call, so the trace shows the resulting run
    // action.
    TraceFormat(kTraceSelectionSet, command, name.c_str(), ComponentRunAction(*component));
  }
  return kActionDone;
}

}  // namespace vel
