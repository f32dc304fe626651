/*
 * Keeps one process-wide context of pointers and hooks for the user interface and reads it through
 * small accessors. The data fields start out pointing at an object held here, so the accessors
 * dereference them without a null test; whoever rebinds a field must point it at a live object and
 * call ResetUiHost before that object dies. Hooks may be null and are tested on each call, with a
 * fallback value or no action when unset.
 */
#include "ui/ui_host.h"

#include "runtime/fault_frame.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// Where the fields point until the setup core binds SetupState's.
struct OwnState {
  SetupDatabase* database = nullptr;
  std::wstring productName;
  uint32_t rightToLeft = 0;
  ProgressModel progress;
  uint32_t quitRequested = 0;
  std::vector<HWND> broadcastWindows;
};

OwnState g_own;

// Clears the fallback storage as well as pointing at it, so a reset does not bring back values
// written there earlier. The hooks come out null through UiHost's member initializers.
UiHost MakeDefaultHost() {
  g_own.database = nullptr;
  g_own.productName.clear();
  g_own.rightToLeft = 0;
  g_own.progress = ProgressModel{};
  g_own.quitRequested = 0;
  g_own.broadcastWindows.clear();
  UiHost host;
  host.database = &g_own.database;
  host.productName = &g_own.productName;
  host.rightToLeft = &g_own.rightToLeft;
  host.progress = &g_own.progress;
  host.quitRequested = &g_own.quitRequested;
  host.broadcastWindows = &g_own.broadcastWindows;
  return host;
}

}  // namespace

UiHost& UiContext() {
  static UiHost host = MakeDefaultHost();
  return host;
}

// Assigns into the existing object, so references obtained from UiContext stay valid.
void ResetUiHost() { UiContext() = MakeDefaultHost(); }

SetupDatabase* UiDatabase() { return *UiContext().database; }

uint32_t UiQuietLevel() { return UiContext().quietLevel ? UiContext().quietLevel() : 0; }

HWND UiDefaultOwner() { return UiContext().defaultOwner ? UiContext().defaultOwner() : HostMainWindow(); }

bool UiRightToLeft() { return *UiContext().rightToLeft != 0; }

ProgressModel& UiProgress() { return *UiContext().progress; }

void UiPumpMessages() {
  if (UiContext().pumpMessages) UiContext().pumpMessages();
}

uint32_t UiPumpCounted() {
  if (UiContext().pumpCounted) return UiContext().pumpCounted();
  // Without the setup core's pump: the plain loop.
  uint32_t count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    // WM_QUIT is counted but not dispatched: it becomes the quit request and ends the loop. Two
    // ordinary messages followed by WM_QUIT give 3.
    if (msg.message == WM_QUIT) {
      UiRequestQuit();
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return count;
}

bool UiQuitRequested() { return *UiContext().quitRequested != 0; }

void UiRequestQuit() { *UiContext().quitRequested = 1; }

void UiSetExitCode(uint32_t code) {
  if (UiContext().setExitCode) UiContext().setExitCode(code);
}

bool UiFaultFilter(const EXCEPTION_RECORD& record) {
  if (UiContext().faultFilter) return UiContext().faultFilter(record);
  return !IsCompilerException(record.ExceptionCode);
}

void UiPushModeless(HWND window) {
  if (UiContext().pushModeless) UiContext().pushModeless(window);
}

void UiRemoveModeless(HWND window) {
  if (UiContext().removeModeless) UiContext().removeModeless(window);
}

std::vector<HWND>& UiBroadcastWindows() { return *UiContext().broadcastWindows; }

const wchar_t* SetupCaption() {
  // The result points into the product name's own buffer, so it must not be kept across a change
  // of that string.
  const std::wstring* name = UiContext().productName;
  return name->empty() ? kSetupLibraryName : name->c_str();
}

}  // namespace vel
