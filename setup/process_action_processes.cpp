// a111: programs named in the product's ProcessList must not run while the
// product is installed; the user is asked to close them until none is left,
// or goes on regardless (Ignore), or ends the setup.
#include <windows.h>

#include <string>

#include "engine/product_records.h"
#include "runtime/process_info.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/process_actions.h"
#include "setup/process_find.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/message_box.h"

namespace vel {
namespace {

constexpr uint16_t kStringCloseApplications = 267;  // "Please close the following application(s):\r\n\r\n%s"
constexpr size_t kRunningListChars = 1031;

// The display names of the listed programs that run now, one per line.
std::wstring RunningPrograms(const std::wstring& processList) {
  std::wstring running;
  size_t at = 0;
  while (at <= processList.size()) {
    size_t end = processList.find(L';', at);
    if (end == std::wstring::npos) end = processList.size();
    std::wstring name = processList.substr(at, end - at);
    at = end + 1;
    ProcessInfo info;
    if (name.empty() || !FindProcessByName(name, info)) continue;
    CompleteProcessInfo(info, kProcessDisplayName);
    TraceArgs(kTraceProcessRunning, name.c_str(), info.displayName.c_str());
    if (!running.empty()) running += L'\n';
    // A program without any display name still counts: it is shown by name.
    running += info.displayName.empty() ? name : info.displayName;
  }
  if (running.size() > kRunningListChars) running.resize(kRunningListChars);
  return running;
}

}  // namespace

int32_t ExecuteCheckProcesses(Record&, SetupDatabase& db, const EventBlock* context) {
  SetupState* state = CurrentSetup();
  Record* product = ProductRecord(db);
  if (!state || !product) return kActionError;
  const std::wstring& processList = Get(*product, rec::inst::ProcessList);
  bool retryCancelOnly = (ProductFlags(db) & kProductRetryCancelOnly) && !state->ForceInstall;
  UINT buttons = retryCancelOnly ? MB_RETRYCANCEL : MB_ABORTRETRYIGNORE;
  int quietAnswer = retryCancelOnly ? IDCANCEL : IDIGNORE;

  for (;;) {
    std::wstring running = RunningPrograms(processList);
    if (running.empty()) return kActionDone;
    int answer = ShowRunMessageBox(ContextOwner(context), buttons | MB_ICONWARNING, quietAnswer,
                                   kStringCloseApplications, running.c_str());
    if (answer == IDRETRY) continue;
    if (answer == IDIGNORE) {
      TraceArgs(kTraceProcessesIgnored);
      return kActionDone;
    }
    SetExitCode(kExitRunningApplications);
    return kActionCancelled;
  }
}

}  // namespace vel
