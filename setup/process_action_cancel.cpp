// a107: the wizard's Cancel button runs this action and then the one that
// closes the page: a run that is cancelled lets the sequence go on, one that
// goes on ends the sequence at once, so the page stays open.
#include "engine/cancel_query.h"
#include "setup/process_actions.h"

namespace vel {

int32_t ExecuteQueryCancel(Record&, SetupDatabase&, const EventBlock* context) {
  return QueryCancel(ContextOwner(context)) ? kActionDone : kActionCancelled;
}

}  // namespace vel
