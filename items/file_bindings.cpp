/*
 * Connects "file" records to their run-time fields and the two file actions to their handler
 * tables, all through one call to BindFileItems.
 */
#include "items/file_bindings.h"

#include <memory>

#include "containers/record_types.h"
#include "engine/action_handlers.h"
#include "items/file_actions.h"
#include "items/file_remove.h"
#include "items/item_records.h"
#include "runtime/error.h"

namespace vel {
namespace {

constexpr ActionBinding kFileBindings[] = {
    {rec::a115::kTag, &kInstallFilesHandlers},
    {rec::a116::kTag, &kRemoveFilesHandlers},
};

std::unique_ptr<ItemRuntime> MakeFileRuntime() { return std::make_unique<ItemRuntime>(); }

}  // namespace

DWORD BindFileItems() {
  DWORD error = SetItemRuntimeFactory(rec::file::kTag, MakeFileRuntime);
  // The second registration is evaluated as an argument, so it runs even when the first one
  // failed.
  return FirstError(error, BindActionHandlerList(kFileBindings));
}

}  // namespace vel
