/*
 * Calls the registration of each install item kind in turn and folds the results into one error
 * code.
 */
#include "setup/item_kinds.h"

#include "items/assembly_actions.h"
#include "items/file_bindings.h"
#include "items/folder_bindings.h"
#include "items/ini_environment_actions.h"
#include "items/registry_items.h"
#include "items/self_registration.h"
#include "items/service_items.h"
#include "runtime/error.h"

namespace vel {

DWORD BindItemKinds() {
  DWORD error = BindFolderItems();
  // The registration is an argument, so it runs whatever error holds: results 0, 5, 0, 87 return
  // 5.
  error = FirstError(error, RegisterRegistryItems());
  error = FirstError(error, BindFileItems());
  error = FirstError(error, BindIniEnvironmentActions());
  error = FirstError(error, BindServiceActions());
  error = FirstError(error, BindSelfRegistrationActions());
  return FirstError(error, BindAssemblyActions());
}

}  // namespace vel
