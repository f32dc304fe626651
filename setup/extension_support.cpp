/*
 * Connects the package's extension library with the setup state. LoadPackageExtension finds the
 * library, binds the hooks and loads it. The hooks look up the current setup on each call instead
 * of keeping a pointer, and events travel the other way through CallExtension.
 */
#include "setup/extension_support.h"

#include "containers/archive_layout.h"
#include "containers/record_flags.h"
#include "engine/component_plan.h"
#include "engine/product_records.h"
#include "engine/selection_arguments.h"
#include "engine/selection_state.h"
#include "external/extension_library.h"
#include "external/external_host.h"
#include "items/items_host.h"
#include "setup/modeless_dialogs.h"
#include "setup/product_state.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "setup/support_files.h"

namespace vel {
namespace {

HWND LibraryOwner() { return OwnerWindow(nullptr); }

LANGID StateUserLanguage() {
  SetupState* state = CurrentSetup();
  return state ? state->UserLanguage : 0;
}

int32_t ResetStateSelections() {
  SetupState* state = CurrentSetup();
  if (!state || !state->Database) return 0;
  const int32_t result = SetUpSelections(*state->Database);
  PlanComponents(*state->Database);
  // Returns the selection step's result, taken before the components were planned again from the
  // new selections.
  return result;
}

void* EngineState() { return CurrentSetup(); }

// The library's answer is dropped here, so an item event cannot veto; ExtensionRefuses is the call
// that reads the answer.
void ItemsEvent(uint32_t event) { CallExtension(static_cast<int32_t>(event)); }

}  // namespace

void LoadPackageExtension(SetupDatabase& db) {
  if (!(ProductFlags(db) & kProductExtensionDll)) return;
  std::wstring path;
  if (LocateSupportFile(db, kEntryExtension, L"_Setupx.dll", path) != 0) return;
  // Bound before the load, so that a library calling back while it starts finds the hooks in
  // place.
  BindExtensionHooks();
  LoadExtension(db, path);
}

void BindExtensionHooks() {
  ExternalHost& external = CurrentExternalHost();
  external.ownerWindow = LibraryOwner;
  external.userLanguage = StateUserLanguage;
  external.rebootNeeded = CurrentRebootNeeded;
  external.resetSelections = ResetStateSelections;
  external.engineState = EngineState;
  CurrentItemsHost().extensionEvent = ItemsEvent;
}

bool ExtensionRefuses(int32_t event) { return CallExtension(event) == VEX_REFUSE; }

int32_t SetUpSelections(SetupDatabase& db) {
  SetupState* state = CurrentSetup();
  // The order sets the precedence: defaults, then remembered states, then arguments. Writing the
  // defaults later would wipe out the other two.
  ForEachRecord(db, rec::cmp9::kTag, [&db](Record& component) {
    Set(component, rec::cmp9::Selection, ComponentDefaultState(db, component));
    return true;
  });
  LoadComponentStates(db);
  if (state) {
    const std::vector<std::wstring>& arguments = state->ArgVector.items();
    ApplyCommandLineSelections(db, arguments.size(), arguments.data());
  }
  return 0;
}

}  // namespace vel
