#include "setup/ui_hosts.h"

#include "engine/product_host.h"
#include "setup/archive_callbacks.h"
#include "setup/exception_frame.h"
#include "setup/library_version.h"
#include "setup/modeless_dialogs.h"
#include "setup/pump_messages.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/builtin_dialogs.h"
#include "ui/ui_host.h"
#include "ui/ui_resources.h"

namespace vel {
namespace {

static_assert(kPasswordCells == kPasswordDialogCells, "the archive's password buffer is the dialog's");

// The engine lets the interface run between items (PollCancel) and the
// progress display after each status text; more often than a screen refresh
// gains nothing, and every look at the message queue is a round trip to the
// window server under Wine.
constexpr ULONGLONG kPumpIntervalMs = 10;
void PumpBetweenItems() {
  static ULONGLONG last = 0;
  const ULONGLONG now = GetTickCount64();
  if (last != 0 && now - last < kPumpIntervalMs) return;
  last = now;
  PumpMessages();
}

HWND DefaultOwner() { return OwnerWindow(nullptr); }
void PushOnStack(HWND window) { PushModeless(window); }
HWND RemoveFromStack(HWND window) { return RemoveModeless(window); }

}  // namespace

void BindUiHosts() {
  SetupState* state = CurrentSetup();
  if (!state) return;
  UiHost& ui = UiContext();
  ui.database = &state->Database;
  ui.productName = &state->ProductName;
  ui.rightToLeft = &state->RightToLeft;
  ui.progress = &state->Progress;
  ui.quietLevel = CurrentQuietLevel;
  ui.defaultOwner = DefaultOwner;
  ui.pumpMessages = PumpBetweenItems;
  ui.pumpCounted = PumpMessages;
  ui.quitRequested = &state->QuitRequested;
  ui.setExitCode = SetExitCode;
  ui.faultFilter = SetupExceptionFilter;
  ui.pushModeless = PushOnStack;
  ui.removeModeless = RemoveFromStack;
  ui.broadcastWindows = &state->BroadcastWindows;
  ui.libraryVersion = LibraryVersionText;
  ui.buildDescription = kLibraryDescription;

  ArchivePromptHooks& prompts = ArchivePrompts();
  prompts.passwordDialog = ShowPasswordDialog;
  prompts.openProgressWindow = OpenProgressWindow;
  prompts.closeProgressWindow = CloseProgressWindow;
  CurrentProductHost().languageDialog = ShowLanguageDialog;
}

void CloseUserInterface() {
  // Modeless pages that no action closed end with the run.
  while (HWND top = TopModeless()) {
    if (IsWindow(top)) DestroyWindow(top);
    if (TopModeless() == top) RemoveModeless(top);
  }
  ReleaseUserInterface();
}

void UnbindUiHosts() {
  ResetUiHost();
  ArchivePrompts() = ArchivePromptHooks{};
  CurrentProductHost().languageDialog = nullptr;
}

}  // namespace vel
