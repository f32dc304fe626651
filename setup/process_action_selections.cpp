// a105 and a137: the component selection of the run. a137 starts every
// component from its default state, takes the selection the installed
// product remembers and then the $NAME=STATE arguments; a105 plans the
// components from the selection.
#include "containers/record_types.h"
#include "engine/component_plan.h"
#include "engine/selection_arguments.h"
#include "engine/selection_state.h"
#include "setup/process_actions.h"
#include "setup/product_state.h"
#include "setup/setup_state.h"

namespace vel {

int32_t ExecuteUpdateComponents(Record&, SetupDatabase& db, const EventBlock*) {
  PlanComponents(db);
  return kActionDone;
}

int32_t ExecuteInitSelections(Record&, SetupDatabase& db, const EventBlock*) {
  SetupState* state = CurrentSetup();
  if (!state) return kActionError;
  // The extension DLL's notification (event 10) is left out: the extension
  // DLL is not supported yet.
  ForEachRecord(db, rec::cmp9::kTag, [&db](Record& component) {
    Set(component, rec::cmp9::Selection, ComponentDefaultState(db, component));
    return true;
  });
  LoadComponentStates(db);
  const std::vector<std::wstring>& arguments = state->ArgVector.items();
  ApplyCommandLineSelections(db, arguments.size(), arguments.data());
  return kActionDone;
}

}  // namespace vel
