/*
 * Connects the variables' host and the product host to the current SetupState. The small functions
 * here serve as callbacks: some answer questions from the state, others write a changed value back
 * into it. Each looks the state up again when called and copes with there being none. Binding also
 * copies start-up values into the product host, so it has to follow their detection.
 */
#include "setup/prepare_setup_hosts.h"

#include "engine/product_host.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

LANGID UiLanguage() {
  SetupState* state = CurrentSetup();
  return state ? state->UiLanguage : 0;
}

HWND MainWindow() {
  SetupState* state = CurrentSetup();
  return state ? state->MainWindow : nullptr;
}

// With no window registered for broadcasts, a changed variable has nobody to refresh.
bool RefreshWanted() {
  SetupState* state = CurrentSetup();
  return state && !state->BroadcastWindows.empty();
}

// A package that assigns 505 VlsQuiet changes the run's quiet level.
void QuietLevelChanged(uint32_t quietLevel) {
  if (SetupState* state = CurrentSetup()) state->QuietLevel = quietLevel;
}

// A package that assigns 524 VezPath names the archive of the run.
void ArchivePathChanged(const wchar_t* path) {
  SetupState* state = CurrentSetup();
  // A null path leaves the archive path as it was.
  if (state && path && state->ArchivePath != path) state->ArchivePath = path;
}

void UiLanguageChosen(const UiLanguageChoice& choice) {
  SetUiLanguage(choice.language);
  if (SetupState* state = CurrentSetup()) state->RightToLeft = choice.rightToLeft ? 1 : 0;
}

}  // namespace

void BindSetupHosts() {
  SetupState* state = CurrentSetup();
  if (!state) return;
  VariablesHost& variables = Host();
  variables.uiLanguage = UiLanguage;
  variables.mainWindow = MainWindow;
  variables.refreshWanted = RefreshWanted;
  variables.quietLevelChanged = QuietLevelChanged;
  variables.archivePathChanged = ArchivePathChanged;

  ProductHost& product = CurrentProductHost();
  // These are assigned once, whereas setupMode below is a function and so gives the mode at the
  // time of the call.
  product.activeCpu = state->ActiveCpu;
  product.supportedCpus = state->SupportedCpus;
  product.requestedLanguage = state->RequestedLanguage;
  product.systemLanguage = state->SystemLanguage;
  product.userLanguage = state->UserLanguage;
  product.setupMode = CurrentSetupMode;
  // Points into SetupState itself, which must therefore outlive the binding.
  product.optionListeners = &state->OptionListeners;
  product.uiLanguageChosen = UiLanguageChosen;
}

void UnbindSetupHosts() {
  VariablesHost& variables = Host();
  variables.uiLanguage = nullptr;
  variables.mainWindow = nullptr;
  variables.refreshWanted = nullptr;
  variables.quietLevelChanged = nullptr;
  variables.archivePathChanged = nullptr;
  // A default host replaces the old one, which also drops the pointer to OptionListeners.
  CurrentProductHost() = ProductHost{};
}

}  // namespace vel
