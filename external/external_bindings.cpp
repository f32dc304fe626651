/*
 * Maps the record tags of the external actions to handler tables whose entries are the execute,
 * commit and rollback slots, with a fourth left null. Most handlers are bound directly, while
 * kSlotted wraps one worker so that the action's flags decide in which slots it runs.
 */
#include "containers/record_types.h"
#include "external/dll_action.h"
#include "external/download_actions.h"
#include "external/program_actions.h"
#include "external/run_program.h"

namespace vel {
namespace {

// a205, a206, a208 and a210 run in the slots their flags name; a slot that is not named
// answers as if nothing was asked of it.
template <ActionExecuteFn Work, uint32_t SlotFlag, int32_t Otherwise>
int32_t InSlot(Record& action, SetupDatabase& db, const EventBlock* context) {
  // The flags are read from the record at each call, so the static tables hold no state of an
  // action.
  return (Get(action, rec::a000::ActionFlags) & SlotFlag) ? Work(action, db, context) : Otherwise;
}

// With only kProgramInCommit set, execute answers kActionDoneAlso, commit runs Work and rollback
// answers kActionNext.
template <ActionExecuteFn Work>
constexpr ActionHandlerTable kSlotted{InSlot<Work, kProgramInExecute, kActionDoneAlso>,
                                      InSlot<Work, kProgramInCommit, kActionNext>,
                                      InSlot<Work, kProgramInRollback, kActionNext>, nullptr};

constexpr ActionHandlerTable kPostBoot{RegisterPostBootProgram, nullptr, RemovePostBootProgram, nullptr};

constexpr ActionHandlerTable kDownloadFile{ExecuteDownloadFile, CommitDownloadFile, RollbackDownloadFile, nullptr};
constexpr ActionHandlerTable kDownloadPackages{ExecuteDownloadPackages, nullptr, nullptr, nullptr};

constexpr ActionBinding kBindings[] = {
    {rec::a141::kTag, &kDownloadPackages},
    {rec::a209::kTag, &kDownloadFile},
    {rec::a205::kTag, &kSlotted<RunScript>},
    {rec::a206::kTag, &kSlotted<RunExternalProgram>},
    {rec::a208::kTag, &kSlotted<CallLibraryFunction>},
    {rec::a210::kTag, &kSlotted<RemoveOtherProduct>},
    {rec::a211::kTag, &kPostBoot},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const ActionBinding> ExternalActionBindings() { return kBindings; }


}  // namespace vel
