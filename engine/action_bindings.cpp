/*
 * Binds every listed handler table, going on after a failure, and returns the error that
 * FirstError keeps.
 */
#include "engine/action_handlers.h"

#include "runtime/error.h"

namespace vel {

DWORD BindActionHandlerList(std::span<const ActionBinding> bindings) {
  DWORD first = 0;
  for (const ActionBinding& binding : bindings) first = FirstError(first, BindActionHandlers(binding.tag, binding.table));
  return first;
}

}  // namespace vel
