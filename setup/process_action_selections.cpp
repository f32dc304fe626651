// a105 and a137: the component selection of the run. a137 starts every
// component from its default state, takes the selection the installed
// product remembers and then the $NAME=STATE arguments; a105 plans the
// components from the selection.
#include "containers/record_types.h"
#include "engine/component_plan.h"
#include "external/extension_library.h"
#include "setup/extension_support.h"
#include "setup/process_actions.h"
#include "setup/setup_state.h"

namespace vel {

int32_t ExecuteUpdateComponents(Record&, SetupDatabase& db, const EventBlock*) {
  PlanComponents(db);
  return kActionDone;
}

int32_t ExecuteInitSelections(Record&, SetupDatabase& db, const EventBlock*) {
  if (!CurrentSetup()) return kActionError;
  CallExtension(VEX_EVENT_SELECTIONS);
  SetUpSelections(db);
  return kActionDone;
}

}  // namespace vel
