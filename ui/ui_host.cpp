#include "ui/ui_host.h"

#include "variables/variables_host.h"

namespace vel {
namespace {

// Where the fields point until the setup core binds SetupState's.
struct OwnState {
  SetupDatabase* database = nullptr;
  std::wstring productName;
  uint32_t rightToLeft = 0;
  ProgressModel progress;
};

OwnState g_own;

UiHost MakeDefaultHost() {
  g_own.database = nullptr;
  g_own.productName.clear();
  g_own.rightToLeft = 0;
  g_own.progress = ProgressModel{};
  UiHost host;
  host.database = &g_own.database;
  host.productName = &g_own.productName;
  host.rightToLeft = &g_own.rightToLeft;
  host.progress = &g_own.progress;
  return host;
}

}  // namespace

UiHost& UiContext() {
  static UiHost host = MakeDefaultHost();
  return host;
}

void ResetUiHost() { UiContext() = MakeDefaultHost(); }

SetupDatabase* UiDatabase() { return *UiContext().database; }

uint32_t UiQuietLevel() { return UiContext().quietLevel ? UiContext().quietLevel() : 0; }

HWND UiDefaultOwner() { return UiContext().defaultOwner ? UiContext().defaultOwner() : HostMainWindow(); }

bool UiRightToLeft() { return *UiContext().rightToLeft != 0; }

ProgressModel& UiProgress() { return *UiContext().progress; }

void UiPumpMessages() {
  if (UiContext().pumpMessages) UiContext().pumpMessages();
}

const wchar_t* SetupCaption() {
  const std::wstring* name = UiContext().productName;
  return name->empty() ? kSetupLibraryName : name->c_str();
}

}  // namespace vel
