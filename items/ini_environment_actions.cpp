/*
 * Ties four record tags to their handler tables and binds the list, after registering the run-time
 * fields the handlers rely on.
 */
#include "items/ini_environment_actions.h"

#include "containers/record_types.h"
#include "items/environment_variables.h"
#include "items/ini_environment_values.h"
#include "items/ini_values.h"

namespace vel {
namespace {

constexpr ActionBinding kBindings[] = {
    {rec::a121::kTag, &kIniActionHandlers},
    {rec::a122::kTag, &kIniRemoveActionHandlers},
    {rec::a123::kTag, &kEnvironmentActionHandlers},
    {rec::a124::kTag, &kEnvironmentRemoveActionHandlers},
};

}  // namespace

std::span<const ActionBinding> IniEnvironmentBindings() { return kBindings; }

DWORD BindIniEnvironmentActions() {
  DWORD error = sysvalue::RegisterSysValueRuntime();
  // Runs even when the registration failed; the earlier error still wins.
  DWORD bound = BindActionHandlerList(kBindings);
  return error ? error : bound;
}

}  // namespace vel
